% TWO*TWO=SQUARE.
include "alldifferent.mzn";
var 0..9: T; var 0..9: W; var 0..9: O; var 0..9: S; var 0..9: Q;
var 0..9: U; var 0..9: A; var 0..9: R; var 0..9: E;
constraint alldifferent([T, W, O, S, Q, U, A, R, E]);
var int: TWO = 100*T + 10*W + O;
constraint TWO * TWO = 100000*S + 10000*Q + 1000*U + 100*A + 10*R + E;
output ["T=\(T) W=\(W) O=\(O) S=\(S) Q=\(Q) U=\(U) A=\(A) R=\(R) E=\(E)\n"];
