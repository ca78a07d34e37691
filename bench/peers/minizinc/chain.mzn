% P+Q=R R+S=T Q-S=1 P>5.
include "alldifferent.mzn";
var 0..9: P; var 0..9: Q; var 0..9: R; var 0..9: S; var 0..9: T;
constraint alldifferent([P, Q, R, S, T]);
constraint P + Q = R /\ R + S = T /\ Q - S = 1 /\ P > 5;
output ["P=\(P) Q=\(Q) R=\(R) S=\(S) T=\(T)\n"];
