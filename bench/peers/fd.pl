% GNU Prolog FD models of the benchmark puzzles, compiled with gplc.
%
%   fd count NAME   prints the number of solutions
%   fd print NAME   prints every solution, one line each, then the count
%
% Letters range over 0..9 and are all different; leading zeros are allowed.
% FD values are limited to 0..fd_max_integer (2^28 - 1), so a ten-digit
% word is stated through its two five-digit halves H and L: the 32-bit
% reading of H*100000+L is negative exactly on the two ranges
% 2^31..2^32-1 and 3*2^31..2^33-1, and two words are equal exactly when
% their halves are.  Products are taken of named variables: the solver can
% lose solutions of a product whose operands are sums.

:- initialization(main).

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
    Vs = [_,_,_,_,_,_,_,_,_,_],
    digits(Vs),
    halves(Vs, H1, L1), halves(Vs, H2, L2),
    H1 #= H2, L1 #= L2.
puzzle(halves_negative, "ABCDEFGHIJ", [A,B,C,D,E,F,G,H,I,J]) :-
    digits([A,B,C,D,E,F,G,H,I,J]),
    (10000*A + 1000*B + 100*C + 10*D + E) + (10000*F + 1000*G + 100*H + 10*I + J) #< 0.
puzzle(ten_digits_negative, "ABCDEFGHIJ", Vs) :-
    Vs = [_,_,_,_,_,_,_,_,_,_],
    digits(Vs),
    halves(Vs, H, L),
    at_least(H, L, 21474, 83648, Low1), at_most(H, L, 42949, 67295, High1),
    at_least(H, L, 64424, 50944, Low2), at_most(H, L, 85899, 34591, High2),
    (Low1 #/\ High1) #\/ (Low2 #/\ High2).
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
    E #> 0, Div #= D rem E, Div #> 0,
    Abc // Div #= 10*F + G,
    Abc rem Div #= H.

send_more_money([S,E,N,D,M,O,R,Y]) :-
    digits([S,E,N,D,M,O,R,Y]),
    1000*S + 100*E + 10*N + D + 1000*M + 100*O + 10*R + E
      #= 10000*M + 1000*O + 100*N + 10*E + Y.

digits(Vs) :- fd_domain(Vs, 0, 9), fd_all_different(Vs).

halves([A,B,C,D,E,F,G,H,I,J], X, Y) :-
    X #= 10000*A + 1000*B + 100*C + 10*D + E,
    Y #= 10000*F + 1000*G + 100*H + 10*I + J.

% B is 1 when H*100000+L >= H0*100000+L0 (at_least) or <= (at_most).
at_least(H, L, H0, L0, B) :- B #<=> (H #> H0 #\/ (H #= H0 #/\ L #>= L0)).
at_most(H, L, H0, L0, B) :- B #<=> (H #< H0 #\/ (H #= H0 #/\ L #=< L0)).

main :-
    argument_value(1, Mode), argument_value(2, Name),
    g_assign(count, 0),
    (   puzzle(Name, Letters, Vs),
        fd_labeling(Vs),
        g_read(count, K), K1 is K + 1, g_assign(count, K1),
        (Mode == print -> show(Letters, Vs) ; true),
        fail
    ;   true
    ),
    g_read(count, N), write(N), nl,
    halt.

show([C], [V]) :- !, put_code(C), put_char(=), write(V), nl.
show([C|Cs], [V|Vs]) :- put_code(C), put_char(=), write(V), put_char(' '), show(Cs, Vs).
