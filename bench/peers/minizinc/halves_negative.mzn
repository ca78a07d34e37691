% ABCDE+FGHIJ<0.
include "ten.mzn";
constraint HI + LO < 0;
