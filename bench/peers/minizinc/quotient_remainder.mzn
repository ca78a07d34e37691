% ABC/(D%E)=FG ABC%(D%E)=H: div and mod truncate toward zero, and a
% division by zero leaves its constraint false.
include "alldifferent.mzn";
var 0..9: A; var 0..9: B; var 0..9: C; var 0..9: D;
var 0..9: E; var 0..9: F; var 0..9: G; var 0..9: H;
constraint alldifferent([A, B, C, D, E, F, G, H]);
var int: ABC = 100*A + 10*B + C;
constraint ABC div (D mod E) = 10*F + G;
constraint ABC mod (D mod E) = H;
output ["A=\(A) B=\(B) C=\(C) D=\(D) E=\(E) F=\(F) G=\(G) H=\(H)\n"];
