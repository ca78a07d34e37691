#!/usr/bin/env python3
"""Brute force over itertools.permutations: one test function per puzzle.

    brute.py count NAME   prints the number of solutions
    brute.py print NAME   prints every solution, one line each, then the count

Arithmetic is 32-bit two's complement where a value can leave that range,
division truncates toward zero, and an assignment that divides by zero is
no solution.
"""
import sys
from itertools import permutations


def wrap(v):
    return ((v + 0x80000000) & 0xFFFFFFFF) - 0x80000000


class DivZero(Exception):
    pass


def tdiv(a, b):
    if b == 0:
        raise DivZero
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def tmod(a, b):
    return a - b * tdiv(a, b)


def send_more_money(S, E, N, D, M, O, R, Y):
    return 1000*S + 100*E + 10*N + D + 1000*M + 100*O + 10*R + E == \
        10000*M + 1000*O + 100*N + 10*E + Y


def send_more_money_leading(S, E, N, D, M, O, R, Y):
    return S > 0 and M > 0 and send_more_money(S, E, N, D, M, O, R, Y)


def halves_99999(A, B, C, D, E, F, G, H, I, J):
    x = 10000*A + 1000*B + 100*C + 10*D + E
    y = 10000*F + 1000*G + 100*H + 10*I + J
    return x + y == 99999 and x > y


def identity_ten(A, B, C, D, E, F, G, H, I, J):
    x = wrap(1000000000*A + 100000000*B + 10000000*C + 1000000*D + 100000*E
             + 10000*F + 1000*G + 100*H + 10*I + J)
    return x == x


def halves_negative(A, B, C, D, E, F, G, H, I, J):
    return (10000*A + 1000*B + 100*C + 10*D + E) + (10000*F + 1000*G + 100*H + 10*I + J) < 0


def ten_digits_negative(A, B, C, D, E, F, G, H, I, J):
    return wrap(1000000000*A + 100000000*B + 10000000*C + 1000000*D + 100000*E
                + 10000*F + 1000*G + 100*H + 10*I + J) < 0


def planets(S, A, T, U, R, N, E, P, L, O):
    return (100000*S + 10000*A + 1000*T + 100*U + 10*R + N) \
        + (100000*U + 10000*R + 1000*A + 100*N + 10*U + S) \
        + (1000000*N + 100000*E + 10000*P + 1000*T + 100*U + 10*N + E) \
        + (10000*P + 1000*L + 100*U + 10*T + O) \
        == 1000000*P + 100000*L + 10000*A + 1000*N + 100*E + 10*T + S


def two_squared(T, W, O, S, Q, U, A, R, E):
    two = 100*T + 10*W + O
    return two * two == 100000*S + 10000*Q + 1000*U + 100*A + 10*R + E


def chain(P, Q, R, S, T):
    return P + Q == R and R + S == T and Q - S == 1 and P > 5


def quotient_remainder(A, B, C, D, E, F, G, H):
    abc = 100*A + 10*B + C
    try:
        d = tmod(D, E)
        return tdiv(abc, d) == 10*F + G and tmod(abc, d) == H
    except DivZero:
        return False


PUZZLES = {
    'send_more_money': ('SENDMORY', send_more_money),
    'send_more_money_leading': ('SENDMORY', send_more_money_leading),
    'halves_99999': ('ABCDEFGHIJ', halves_99999),
    'identity_ten': ('ABCDEFGHIJ', identity_ten),
    'halves_negative': ('ABCDEFGHIJ', halves_negative),
    'ten_digits_negative': ('ABCDEFGHIJ', ten_digits_negative),
    'planets': ('SATURNEPLO', planets),
    'two_squared': ('TWOSQUARE', two_squared),
    'chain': ('PQRST', chain),
    'quotient_remainder': ('ABCDEFGH', quotient_remainder),
}


def main():
    mode, name = sys.argv[1], sys.argv[2]
    letters, test = PUZZLES[name]
    count = 0
    if mode == 'count':
        for digits in permutations(range(10), len(letters)):
            if test(*digits):
                count += 1
    else:
        write = sys.stdout.write
        for digits in permutations(range(10), len(letters)):
            if test(*digits):
                count += 1
                write(' '.join(f'{c}={d}' for c, d in zip(letters, digits)) + '\n')
    print(count)


if __name__ == '__main__':
    main()
