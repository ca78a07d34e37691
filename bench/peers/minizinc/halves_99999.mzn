% ABCDE+FGHIJ=99999 with ABCDE>FGHIJ.
include "ten.mzn";
constraint HI + LO = 99999 /\ HI > LO;
