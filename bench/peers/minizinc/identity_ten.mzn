% ABCDEFGHIJ=ABCDEFGHIJ: two ten-digit words are equal exactly when their
% halves are.
include "ten.mzn";
constraint HI = HI /\ LO = LO;
