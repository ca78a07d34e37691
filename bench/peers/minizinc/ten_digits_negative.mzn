% ABCDEFGHIJ<0 read as a signed 32-bit value: the word HI*100000+LO is
% negative there exactly on 2^31..2^32-1 and 3*2^31..2^33-1, stated on the
% halves so that every value stays inside Gecode's range.
include "ten.mzn";
predicate at_least(int: h, int: l) = HI > h \/ (HI = h /\ LO >= l);
predicate at_most(int: h, int: l) = HI < h \/ (HI = h /\ LO <= l);
constraint (at_least(21474, 83648) /\ at_most(42949, 67295))
        \/ (at_least(64424, 50944) /\ at_most(85899, 34591));
