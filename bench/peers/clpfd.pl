% SWI-Prolog clp(fd) models of the benchmark puzzles.
%
%   swipl clpfd.pl count NAME   prints the number of solutions
%   swipl clpfd.pl print NAME   prints every solution, one line each, then the count
%
% Letters range over 0..9 and are all different; leading zeros are allowed.
% A ten-digit word is stated through its two five-digit halves H and L, as
% bignum arithmetic on the whole word makes labeling crawl: the 32-bit
% reading of H*100000+L is negative exactly on the two ranges 2^31..2^32-1
% and 3*2^31..2^33-1, and two words are equal exactly when their halves are.
% // and rem truncate toward zero, and a division by zero has no solution.

:- use_module(library(clpfd)).
:- initialization(main, main).

% puzzle(Name, Letters, Vars): posts the constraints on Vars.
puzzle(send_more_money, "SENDMORY", [S,E,N,D,M,O,R,Y]) :-
    send_more_money([S,E,N,D,M,O,R,Y]).
puzzle(send_more_money_leading, "SENDMORY", [S,E,N,D,M,O,R,Y]) :-
    S #> 0, M #> 0,
    send_more_money([S,E,N,D,M,O,R,Y]).
puzzle(halves_99999, "ABCDEFGHIJ", [A,B,C,D,E,F,G,H,I,J]) :-
    digits([A,B,C,D,E,F,G,H,I,J]),
    X #= 10000*A + 1000*B + 100*C + 10*D + E,
    Y #= 10000*F + 1000*G + 100*H + 10*I + J,
    X + Y #= 99999, X #> Y.
puzzle(identity_ten, "ABCDEFGHIJ", Vs) :-
    length(Vs, 10),
    digits(Vs),
    halves(Vs, H1, L1), halves(Vs, H2, L2),
    H1 #= H2, L1 #= L2.
puzzle(halves_negative, "ABCDEFGHIJ", [A,B,C,D,E,F,G,H,I,J]) :-
    digits([A,B,C,D,E,F,G,H,I,J]),
    (10000*A + 1000*B + 100*C + 10*D + E) + (10000*F + 1000*G + 100*H + 10*I + J) #< 0.
puzzle(ten_digits_negative, "ABCDEFGHIJ", Vs) :-
    length(Vs, 10),
    digits(Vs),
    halves(Vs, H, L),
    (   H #> 21474 #\/ (H #= 21474 #/\ L #>= 83648) ) #/\
    (   H #< 42949 #\/ (H #= 42949 #/\ L #=< 67295) )
    #\/
    (   H #> 64424 #\/ (H #= 64424 #/\ L #>= 50944) ) #/\
    (   H #< 85899 #\/ (H #= 85899 #/\ L #=< 34591) ).
puzzle(planets, "SATURNEPLO", [S,A,T,U,R,N,E,P,L,O]) :-
    digits([S,A,T,U,R,N,E,P,L,O]),
    (100000*S + 10000*A + 1000*T + 100*U + 10*R + N)
      + (100000*U + 10000*R + 1000*A + 100*N + 10*U + S)
      + (1000000*N + 100000*E + 10000*P + 1000*T + 100*U + 10*N + E)
      + (10000*P + 1000*L + 100*U + 10*T + O)
      #= 1000000*P + 100000*L + 10000*A + 1000*N + 100*E + 10*T + S.
puzzle(two_squared, "TWOSQUARE", [T,W,O,S,Q,U,A,R,E]) :-
    digits([T,W,O,S,Q,U,A,R,E]),
    Two #= 100*T + 10*W + O,
    Two * Two #= 100000*S + 10000*Q + 1000*U + 100*A + 10*R + E.
puzzle(chain, "PQRST", [P,Q,R,S,T]) :-
    digits([P,Q,R,S,T]),
    P + Q #= R, R + S #= T, Q - S #= 1, P #> 5.
puzzle(quotient_remainder, "ABCDEFGH", [A,B,C,D,E,F,G,H]) :-
    digits([A,B,C,D,E,F,G,H]),
    Abc #= 100*A + 10*B + C,
    Div #= D rem E,
    Abc // Div #= 10*F + G,
    Abc rem Div #= H.

send_more_money([S,E,N,D,M,O,R,Y]) :-
    digits([S,E,N,D,M,O,R,Y]),
    1000*S + 100*E + 10*N + D + 1000*M + 100*O + 10*R + E
      #= 10000*M + 1000*O + 100*N + 10*E + Y.

digits(Vs) :- Vs ins 0..9, all_different(Vs).

% The five-digit halves H and L of the ten-digit word of Vs.
halves([A,B,C,D,E,F,G,H,I,J], X, Y) :-
    X #= 10000*A + 1000*B + 100*C + 10*D + E,
    Y #= 10000*F + 1000*G + 100*H + 10*I + J.

main([count, Name]) :-
    aggregate_all(count, (puzzle(Name, _, Vs), label(Vs)), N),
    format("~d~n", [N]).
main([print, Name]) :-
    nb_setval(count, 0),
    (   puzzle(Name, Letters, Vs),
        string_chars(Letters, Cs),
        label(Vs),
        show(Cs, Vs),
        nb_getval(count, K0), K is K0 + 1, nb_setval(count, K),
        fail
    ;   true
    ),
    nb_getval(count, N), format("~d~n", [N]).

show([C], [V]) :- !, format("~a=~d~n", [C, V]).
show([C|Cs], [V|Vs]) :- format("~a=~d ", [C, V]), show(Cs, Vs).
