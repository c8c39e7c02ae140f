#!/usr/bin/env python3
"""Writes tests/base/decimal_cases.inc: Decimal cases with the results of Python's decimal module.

Run from the repository root: python3 tools/gen_decimal_cases.py
Each row is {op, a, b, expected}; expected is Python's text, or "!" and the trapped condition.
The random part uses a fixed seed, so re-running gives the same file on the same Python.
"""

import decimal
import math
import random
import struct
import sys
from decimal import Decimal as D

OUT = "tests/base/decimal_cases.inc"
EMAX, EMIN, PREC = 999999, -999999, 28
ETINY = EMIN - PREC + 1
MAX_DIGITS = 10000  # longest coefficient our parser accepts
MODES = {
    "FLOOR": decimal.ROUND_FLOOR,
    "HALF_EVEN": decimal.ROUND_HALF_EVEN,
    "DOWN": decimal.ROUND_DOWN,
    "HALF_UP": decimal.ROUND_HALF_UP,
}

decimal.setcontext(decimal.Context())  # the default context: prec 28, half-even, traps as shipped


def condition(exc):
    if isinstance(exc, decimal.InvalidOperation):
        return "!InvalidOperation"
    if isinstance(exc, decimal.DivisionByZero):
        return "!DivisionByZero"
    if isinstance(exc, decimal.Overflow):
        return "!Overflow"
    if isinstance(exc, ValueError):  # int(NaN), math.floor(NaN), float(sNaN)
        return "!InvalidOperation"
    if isinstance(exc, OverflowError):  # int(Infinity), math.floor(Infinity)
        return "!Overflow"
    raise exc


def accepted(text):
    """Decimal(text) under our bounds: the exponent within Etiny..Emax, at most MAX_DIGITS digits."""
    d = D(text)
    if d.is_finite():
        digits = d.as_tuple().digits
        if len(digits) > MAX_DIGITS:
            return None
        if d.as_tuple().exponent < ETINY or d.adjusted() > EMAX:
            return None
    elif d.is_nan() and len(d.as_tuple().digits) > MAX_DIGITS:
        return None
    return d


def run(fn):
    try:
        return fn()
    except Exception as exc:  # noqa: BLE001 - every trapped condition becomes a row
        return condition(exc)


def float_bits(d):
    return "0x%016x" % struct.unpack("<Q", struct.pack("<d", float(d)))[0]


def int64(d):
    if d.is_finite() and d and d.adjusted() > 19:  # beyond int64; spares building a huge int
        raise OverflowError
    v = int(d)
    if not -(2**63) <= v < 2**63:
        raise OverflowError
    return str(v)


def floor_text(d):
    if not d.is_finite():
        math.floor(d)  # raises as Python does for NaN and Infinity
    return str(d.to_integral_value(decimal.ROUND_FLOOR))


def compare(a, b):
    return str((a > b) - (a < b))


OPS = {
    "+": lambda a, b: str(a + b),
    "-": lambda a, b: str(a - b),
    "*": lambda a, b: str(a * b),
    "/": lambda a, b: str(a / b),
    "cmp": compare,
    "==": lambda a, b: str(a == b),
    "log10": lambda a, b: str(a.log10()),
    "neg": lambda a, b: str(-a),
    "abs": lambda a, b: str(abs(a)),
    "floor": lambda a, b: floor_text(a),
    "int": lambda a, b: int64(a),
    "adjusted": lambda a, b: str(a.adjusted()),
    "float": lambda a, b: float_bits(a),
}
for _name, _mode in MODES.items():
    OPS["quantize:" + _name] = (lambda m: lambda a, b: str(a.quantize(b, rounding=m)))(_mode)
    OPS["integral:" + _name] = (lambda m: lambda a, b: str(a.to_integral_value(rounding=m)))(_mode)

rows = []


def add(op, a, b=""):
    if op == "str":
        rows.append((op, a, b, run(lambda: str(accepted(a)) if accepted(a) is not None else "!InvalidOperation")))
        return
    da = accepted(a)
    db = accepted(b) if b else None
    assert da is not None and (not b or db is not None), (op, a, b)
    rows.append((op, a, b, run(lambda: OPS[op](da, db))))


# --- Text in and out -------------------------------------------------------------------------------
TEXTS = [
    "0", "-0", "+0", "0.00", "-0.000", "00012", "1.40", "15.00", "20146.500", "1.2999999523162841796875",
    "1E+3", "1e3", "1E3", "1e+03", "1E-7", "0.0000001", "0.000001", "0.00000123", "123.456e-10", "-1.5E-6",
    "123E+2", "1.23E+5", "-0E+3", "0E-7", "0E+2", "0.000000", "1000000000000000000000000000000",
    "-3.333333333333333333333333333E-7", "3.333333333333333333333333333E+30", ".5", "5.", "-.5", "+1", "+.0",
    "12345678901234567890123456789012345678901234567890", "0.12345678901234567890123456789012345678901",
    "340282366920938463463374607431768211455", "340282366920938463463374607431768211456",
    "99999999999999999999999999999999999999", "999999999999999999999999999999999999999",
    "  1  ", "\t-2.5\n", "\u00a01\u3000", "\u20031.0\u2029", "1_000", "_1_", "1__0.0_5", "1e1_0", "Na_N",
    "\uff11\uff12", "\u0661\u0662.\u0663", "\uff11.\uff15e\uff12", "\u0967\u0968", "1\u00a0",
    "NaN", "nan", "-NaN", "+nan", "sNaN", "-sNaN", "NaN123", "NaN0012", "nan0", "snan45",
    "Inf", "inf", "-Infinity", "+INFINITY", "iNfInItY",
    "1e999999", "9.99E+999997", "-1E+999999", "1e1000000", "10E+999999", "1E-1000026", "1E-1000027",
    "0E-1000026", "0E-1000027", "0E+999999", "0E+1000000", "123E-1000028", "1e999999999", "1e-999999999",
    "1e00000000000000000000000000000005", "1e99999999999999999999999999999999999",
    "1" * 10000, "1" * 10001, "0" * 50 + "1" * 10000, "0." + "0" * 60 + "1",
    # unreadable
    "", " ", "abc", "1 0", "1,000", "1.2.3", "1e", "e1", "1e+", ".", "-", "+-1", "--1", "1e5.0", "0x10",
    "infinit", "infinityy", "nan.5", "nan-1", "inf5", "1\u00a00", "1\t0", "\u00bd", "\u2460", "1\x00",
    "\uff0b1", "\uff45", "1\u200b", "\ufeff1", "1e1.5", "1..0", "1_e5", "1 e5",
]
for t in TEXTS:
    add("str", t)

# --- Worked values and named cases -----------------------------------------------------------------
NAMED = [
    ("/", "1", "3"), ("/", "2", "3"), ("/", "-1", "3"), ("/", "1", "7"), ("/", "10", "3"), ("/", "-1", "3000000"),
    ("/", "1", "-3E+10"), ("/", "1", "4"), ("/", "10", "4"), ("/", "100", "4"), ("/", "1.00", "2"),
    ("/", "1E+2", "1"), ("/", "6", "2"), ("/", "0", "5"), ("/", "0.00", "5"), ("/", "0", "1E-5"),
    ("/", "-0", "5"), ("/", "1", "0"), ("/", "0", "0"), ("/", "-5", "-0"), ("/", "1", "Infinity"),
    ("/", "-1", "Infinity"), ("/", "Infinity", "-2"), ("/", "Infinity", "Infinity"), ("/", "NaN", "0"),
    ("/", "12345678901234567890123456789", "1"), ("/", "1", "12345678901234567890123456789"),
    ("/", "3E-1000026", "2"), ("/", "1E-1000026", "2"), ("/", "1E-999999", "10"), ("/", "1E+999999", "0.1"),
    ("/", "150000000", "100000000"), ("/", "123456789", "100000000"), ("/", "14500", "10000"),
    ("/", "15500", "10000"), ("/", "99999999", "10000"), ("/", "15000000000000000", "1000000000000"),
    ("/", "-150000000", "100000000"), ("/", "6600", "100"), ("/", "50", "100"), ("/", "10", "100"),
    ("+", "1", "1E-30"), ("-", "1", "1E-30"), ("+", "1E+999999", "1E-999999"), ("-", "1E+999999", "1E-999999"),
    ("+", "0E-999999", "1E+999999"), ("+", "1", "0E-50"), ("+", "0", "-5"), ("+", "-0", "5"), ("+", "-0", "-0"),
    ("+", "-0", "0"), ("-", "-0", "0"), ("-", "0", "0"), ("+", "5", "-5"), ("+", "5.00", "-5"), ("+", "0.1", "0.2"),
    ("+", "9.999999999999999999999999999E+999999", "1E+999971"),
    ("+", "9.999999999999999999999999999E+999999", "5E+999971"), ("+", "9999999999999999999999999999", "1"),
    ("+", "9999999999999999999999999999", "0.5"), ("+", "9999999999999999999999999998", "0.5"),
    ("+", "Infinity", "-Infinity"), ("-", "Infinity", "Infinity"), ("+", "Infinity", "1"), ("-", "1", "Infinity"),
    ("+", "NaN", "1"), ("+", "1", "-NaN7"), ("+", "sNaN", "1"), ("+", "NaN" + "1" * 30, "1"),
    ("*", "1E+999999", "10"), ("*", "1E-999999", "1E-999999"), ("*", "-1E-999999", "1E-999999"),
    ("*", "0E+999999", "10"), ("*", "0E-1000026", "0.1"), ("*", "Infinity", "0"), ("*", "-0", "Infinity"),
    ("*", "-Infinity", "-2"), ("*", "1.2999999523162841796875", "1.75"), ("*", "0.0000035", "9"),
    ("*", "0.0000035", "1164"), ("*", "0.0000035", "24234"), ("*", "1000000000", "2.1901810"),
    ("*", "3.4", "100000000"), ("*", "0.5", "10000"), ("*", "-1.5", "10000"), ("*", "99999999999999", "99999999999999"),
    ("*", "12345678901234567890", "98765432109876543210"), ("*", "-0", "5"), ("*", "0.00", "-1E+5"),
    ("-", "2.275", "0.0000315"), ("-", "2.275", "0.0040740"), ("-", "2.275", "0.0848190"),
    ("*", "66", "110"), ("*", "7260", "1.5"), ("*", "10890.0", "1.85"), ("*", "20146.500", "1"),
    ("+", "1", "0.5"), ("+", "1.35", "0.5"), ("/", "30", "100"), ("+", "0.3", "0.2"),
    ("*", "1000", "1.1"), ("+", "1100.0", "500"), ("*", "100", "1.1"),
    ("log10", "136400000"), ("log10", "136000000"), ("log10", "1000000000"), ("log10", "100000000"),
    ("log10", "2"), ("log10", "3"), ("log10", "5"), ("log10", "7"), ("log10", "9"), ("log10", "11"),
    ("log10", "0.5"), ("log10", "0.01"), ("log10", "1.000"), ("log10", "1"), ("log10", "10"), ("log10", "0.1"),
    ("log10", "1E+999999"), ("log10", "2E+999999"), ("log10", "9.999999999999999999999999999E+999999"),
    ("log10", "1E-1000026"), ("log10", "5E-1000026"), ("log10", "0"), ("log10", "-0"), ("log10", "-1"),
    ("log10", "Infinity"), ("log10", "-Infinity"), ("log10", "NaN"), ("log10", "sNaN"),
    ("log10", "1.000000000000000000000000001"), ("log10", "0.9999999999999999999999999999"),
    ("log10", "1.0000000000000000000000000000000000001"), ("log10", "0.99999999999999999999999999999999999999"),
    ("log10", "1." + "0" * 200 + "1"), ("log10", "0." + "9" * 300), ("log10", "9.999999999999999999999999999"),
    ("log10", "10.00000000000000000000000001"), ("log10", "3.162277660168379332"), ("log10", "1.41421356237"),
    ("log10", "2.0000000000000000000000000001"), ("log10", "1234567890123"), ("log10", "1" + "0" * 5000 + "1"),
    ("quantize:HALF_EVEN", "2.5", "1"), ("quantize:HALF_EVEN", "3.5", "1"), ("quantize:HALF_EVEN", "-2.5", "1"),
    ("quantize:HALF_UP", "2.5", "1"), ("quantize:HALF_UP", "-2.5", "1"), ("quantize:FLOOR", "-2.5", "1"),
    ("quantize:FLOOR", "2.5", "1"), ("quantize:DOWN", "2.5", "1"), ("quantize:DOWN", "-2.9", "1"),
    ("quantize:HALF_EVEN", "0.125", "0.01"), ("quantize:HALF_EVEN", "0.135", "0.01"),
    ("quantize:HALF_EVEN", "0.1250000001", "0.01"), ("quantize:HALF_UP", "0.125", "0.01"),
    ("quantize:HALF_EVEN", "1.45", "0.1"), ("quantize:HALF_EVEN", "1.55", "0.1"), ("quantize:HALF_EVEN", "1.5", "0.1"),
    ("quantize:HALF_EVEN", "1.23456789", "0.1"), ("quantize:HALF_EVEN", "9999.9999", "0.1"),
    ("quantize:HALF_EVEN", "15000", "0.1"), ("quantize:HALF_EVEN", "-1.5", "0.1"), ("quantize:HALF_EVEN", "1", "0.01"),
    ("quantize:HALF_EVEN", "1.40", "1E+1"), ("quantize:HALF_EVEN", "5", "1E+1"), ("quantize:HALF_EVEN", "15", "1E+1"),
    ("quantize:HALF_EVEN", "1E+999999", "1"), ("quantize:HALF_EVEN", "1", "1E-27"), ("quantize:HALF_EVEN", "1", "1E-28"),
    ("quantize:HALF_EVEN", "9.99999999999999999999999999999", "0.1"),
    ("quantize:HALF_EVEN", "9999999999999999999999999999.5", "1"), ("quantize:HALF_EVEN", "0.00", "1E+5"),
    ("quantize:HALF_EVEN", "-0", "0.01"), ("quantize:HALF_EVEN", "1", "1E-1000026"),
    ("quantize:HALF_EVEN", "0", "1E-1000026"), ("quantize:HALF_EVEN", "1E-999999", "1E+5"),
    ("quantize:HALF_EVEN", "-0.0001", "0.1"), ("quantize:FLOOR", "-0.0001", "0.1"), ("quantize:FLOOR", "0.0001", "0.1"),
    ("quantize:HALF_EVEN", "Infinity", "-Infinity"), ("quantize:HALF_EVEN", "1.5", "Infinity"),
    ("quantize:HALF_EVEN", "Infinity", "1"), ("quantize:HALF_EVEN", "NaN", "1"), ("quantize:HALF_EVEN", "1", "sNaN"),
    ("quantize:HALF_UP", "16644690362498443866E-18", "1E+2"), ("quantize:HALF_EVEN", "18446744073709551615E-20", "1"),
    ("quantize:HALF_EVEN", "18446744073709551616E-20", "1"), ("quantize:FLOOR", "-99999999999999999999E-20", "1"),
    ("integral:HALF_EVEN", "16644690362498443866E-20"), ("integral:HALF_UP", "50000000000000000000E-20"),
    ("*", "18446744073709551615", "18446744073709551615"), ("*", "18446744073709551616", "3"),
    ("/", "340282366920938463463374607431768211455", "18446744073709551616"),
    ("+", "340282366920938463463374607431768211455", "1"), ("-", "-340282366920938463463374607431768211455", "1E+1"),
    ("quantize:HALF_EVEN", "12345678901234567890.123456789", "0.01"),
    ("quantize:HALF_EVEN", "123456789012345678901234567.891", "0.01"),
    ("integral:HALF_EVEN", "-0.4"), ("integral:HALF_EVEN", "0.5"), ("integral:HALF_EVEN", "1.5"),
    ("integral:HALF_EVEN", "2.5000000000000000000000000000000001"), ("integral:FLOOR", "1E+3"),
    ("integral:HALF_EVEN", "0E-5"), ("integral:HALF_EVEN", "-0E-5"), ("integral:DOWN", "-7.9"), ("integral:HALF_UP", "-7.5"),
    ("integral:FLOOR", "-1E-999999"), ("integral:FLOOR", "1E-999999"), ("integral:HALF_EVEN", "sNaN"),
    ("integral:HALF_EVEN", "-Infinity"), ("integral:FLOOR", "123456789012345678901234567890123456789.5"),
    ("floor", "-0.5"), ("floor", "2.9999"), ("floor", "7"), ("floor", "-0"), ("floor", "20146.500"),
    ("floor", "1E+999999"), ("floor", "-1E-999999"), ("floor", "NaN"), ("floor", "Infinity"), ("floor", "-7E+2"),
    ("floor", "2190181000.0000000"), ("floor", "-3765.75"), ("floor", "1161.5480"),
    ("int", "-0.5"), ("int", "9223372036854775807"), ("int", "9223372036854775808"), ("int", "-9223372036854775808"),
    ("int", "-9223372036854775809"), ("int", "9.223372036854775807E+18"), ("int", "1E+19"), ("int", "1E+999999"),
    ("int", "1E-999999"), ("int", "-123.999"), ("int", "NaN"), ("int", "-Infinity"), ("int", "12E+3"),
    ("int", "9223372036854775807.9999999999999999999999999999999"),
    ("neg", "0"), ("neg", "-0"), ("neg", "0.00"), ("neg", "1.40"), ("neg", "-1E+5"), ("neg", "NaN"), ("neg", "-NaN"),
    ("neg", "sNaN"), ("neg", "Infinity"), ("neg", "1.2345678901234567890123456789012"), ("neg", "1E-1000026"),
    ("abs", "-0"), ("abs", "-1.40"), ("abs", "-Infinity"), ("abs", "-NaN"), ("abs", "99999999999999999999999999999"),
    ("cmp", "1.0", "1.00"), ("cmp", "0", "-0"), ("cmp", "-1", "1"), ("cmp", "1E+999999", "Infinity"),
    ("cmp", "-Infinity", "-1E+999999"), ("cmp", "Infinity", "Infinity"), ("cmp", "NaN", "1"), ("cmp", "1", "sNaN"),
    ("cmp", "1E-1000026", "0"), ("cmp", "-1E-1000026", "0"), ("cmp", "12345678901234567890123456789012345678901", "1E+40"),
    ("cmp", "0.1", "0.10000000000000000000000000000000000000001"), ("cmp", "9.99", "10"),
    ("==", "1.0", "1.00"), ("==", "0", "-0.000"), ("==", "NaN", "NaN"), ("==", "NaN", "1"), ("==", "sNaN", "1"),
    ("==", "Infinity", "Infinity"), ("==", "-Infinity", "Infinity"), ("==", "1", "1.0000000000000000000000000000000000000001"),
    ("adjusted", "1.40"), ("adjusted", "1E+3"), ("adjusted", "0.05"), ("adjusted", "0"), ("adjusted", "0E-7"),
    ("adjusted", "-1E-1000026"), ("adjusted", "123456789012345678901234567890123456789012345"),
    ("float", "0.1"), ("float", "-0"), ("float", "1E+999999"), ("float", "-1E+999999"), ("float", "1E-999999"),
    ("float", "-1E-999999"), ("float", "4.9E-324"), ("float", "2.4703282292062327E-324"), ("float", "2.4703282292062328E-324"),
    ("float", "2.2250738585072011E-308"), ("float", "1.7976931348623157E+308"), ("float", "1.7976931348623159E+308"),
    ("float", "340000000.0"), ("float", "1234567890.123456789012345678901234567890"), ("float", "NaN"),
    ("float", "Infinity"), ("float", "-Infinity"), ("float", "sNaN"), ("float", "9007199254740993"),
    ("float", "0.30000000000000004"), ("float", "1E+308"), ("float", "1E+309"), ("float", "1E-400"),
]
for case in NAMED:
    add(*case)

# --- Random values ---------------------------------------------------------------------------------
rng = random.Random(20240611)


def coefficient(lo, hi):
    n = rng.randint(lo, hi)
    return str(rng.randint(10 ** (n - 1) if n > 1 else 0, 10**n - 1))


# Coefficients where a fixed-width fast path ends: 2^64, 10^19, 10^20, 10^28, 2^128, 10^38.
EDGES = [2**64 - 1, 2**64, 2**64 + 1, 10**19 - 1, 10**19, 10**20 - 1, 10**20 + 1, 10**28 - 1, 10**28,
         2**128 - 1, 2**128, 10**38 - 1, 10**38, 5 * 10**27, 16644690362498443866]


def value():
    r = rng.random()
    sign = "-" if rng.random() < 0.35 else ""
    if rng.random() < 0.08:
        return "%s%dE%d" % (sign, rng.choice(EDGES), rng.randint(-45, 5))
    if r < 0.35:  # combat-power sized
        c, e = coefficient(1, 12), rng.randint(-4, 0)
    elif r < 0.6:
        c, e = coefficient(13, 28), rng.randint(-30, 5)
    elif r < 0.72:
        c, e = coefficient(29, 45), rng.randint(-40, 10)
    elif r < 0.84:
        c, e = coefficient(1, 3), rng.randint(-30, 30)
    elif r < 0.92:
        c = coefficient(1, 28)
        e = EMAX - len(c) + 1 - rng.randint(0, 2) if rng.random() < 0.5 else ETINY + rng.randint(0, 30)
    else:
        c, e = "0", rng.randint(-40, 40)
    return "%s%sE%d" % (sign, c, e)


def positive():
    v = value()
    while v.startswith("-") or D(v) == 0:
        v = value()
    return v


for op, n in [("+", 160), ("-", 160), ("*", 160), ("/", 160), ("cmp", 80), ("==", 40)]:
    for _ in range(n):
        a, b = value(), value()
        if rng.random() < 0.15:  # equal exponents and near-equal values
            b = a if rng.random() < 0.5 else str(D(a).next_plus())
        add(op, a, b)

EXPS = ["1", "0.1", "0.01", "0.001", "1E+1", "1E+2", "1E-5", "1E-10", "1E-20", "1E+5"]
for mode in MODES:
    for _ in range(60):
        a = value()
        add("quantize:" + mode, a, rng.choice(EXPS) if rng.random() < 0.8 else value())
    for _ in range(30):
        add("integral:" + mode, value())
for op, n in [("floor", 40), ("int", 60), ("neg", 30), ("abs", 30), ("adjusted", 20), ("float", 80)]:
    for _ in range(n):
        add(op, value())

for _ in range(300):
    add("log10", positive())
for _ in range(120):  # 28-digit values: the rounding decision is exercised most here
    add("log10", coefficient(28, 28) + "E%d" % rng.randint(-40, 20))
for _ in range(60):  # near 1 from either side
    k = rng.randint(1, 60)
    tail = coefficient(1, 20)
    add("log10", "1." + "0" * k + tail if rng.random() < 0.5 else "0." + "9" * k + tail)
for _ in range(40):  # near powers of ten
    n = rng.randint(-20, 20)
    add("log10", str(D(10) ** n + D(rng.choice([1, -1])) * D(10) ** (n - rng.randint(20, 40))))


def c_literal(text):
    out = ['"']
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    out.append('"sv')
    return "".join(out)


with open(OUT, "w", encoding="ascii") as f:
    f.write("// Generated by tools/gen_decimal_cases.py with Python %s (libmpdec %s); do not edit.\n"
            % (sys.version.split()[0], decimal.__libmpdec_version__))
    f.write("// {op, a, b, expected}: expected is Python's result text or \"!\" and the trapped condition.\n")
    f.write("// Texts are string_view literals (sv) so that they may hold a NUL.\n")
    for op, a, b, expected in rows:
        f.write("{%s, %s, %s, %s},\n" % (c_literal(op), c_literal(a), c_literal(b), c_literal(expected)))
print("wrote %d cases to %s" % (len(rows), OUT))
