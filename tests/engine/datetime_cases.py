"""Prints carrying-setter cases for the engine's calendar type, computed with Python's datetime.

Each line: setter start-year start-month(0..11) day hour minute second value, then the expected
year month(0..11) day hour minute second. A setter stores its value and carries whole units, so it
equals adding (value - current field) units to the start date.
"""
import datetime
import random

rng = random.Random(20120229)
SETTERS = ("second", "minute", "hour", "day", "month")
UNIT_SECONDS = {"second": 1, "minute": 60, "hour": 3600, "day": 86400}


def days_in(year, month):
    nxt = datetime.date(year + (month == 12), month % 12 + 1, 1)
    return (nxt - datetime.date(year, month, 1)).days


def start_dates():
    fixed = [(2012, 2, 28), (2100, 2, 28), (2000, 2, 29), (1999, 12, 31), (2010, 1, 1),
             (2024, 2, 29), (1900, 2, 28), (2023, 12, 31), (2016, 11, 30)]
    for y, m, d in fixed:
        yield datetime.datetime(y, m, d, rng.randrange(24), rng.randrange(60), rng.randrange(60))
    for _ in range(150):
        y = rng.randrange(1890, 2410)
        m = rng.randrange(1, 13)
        yield datetime.datetime(y, m, rng.randrange(1, days_in(y, m) + 1),
                                rng.randrange(24), rng.randrange(60), rng.randrange(60))


INT_MIN, INT_MAX = -2**31, 2**31 - 1
# Values whose carry runs far beyond the calendar datetime knows: the whole range of an int.
EXTREMES = [INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, 10**9, -10**9]


def shifted(start, seconds):
    """start + seconds; 400 Gregorian years are always 146097 days, so whole cycles go to the year."""
    days, rest = divmod(seconds, 86400)
    cycles, days = divmod(days, 146097)
    base = start + datetime.timedelta(days=days, seconds=rest)
    return (base.year + 400 * cycles, base.month - 1, base.day, base.hour, base.minute, base.second)


def values(setter):
    return base_values(setter) + EXTREMES


def base_values(setter):
    if setter == "second":
        return [0, 59, 60, 61, 3599, 3659, 86400, -1, -61, -3600] + [rng.randrange(-200000, 200000) for _ in range(3)]
    if setter == "minute":
        return [0, 59, 60, 1439, 1440, -1, -1441] + [rng.randrange(-20000, 20000) for _ in range(3)]
    if setter == "hour":
        return [0, 23, 24, 47, 100, -1, -25] + [rng.randrange(-2000, 2000) for _ in range(3)]
    if setter == "day":
        return [1, 28, 29, 30, 31, 32, 60, 366, 1000, 0, -1, -30, -400] + [rng.randrange(-800, 800) for _ in range(3)]
    return [0, 11, 12, 14, 23, 24, -1, -12, -13, -25] + [rng.randrange(-100, 100) for _ in range(3)]


def expect(start, setter, value):
    if setter == "month":
        # The day is left as it was, even where the new month is shorter.
        return (start.year + value // 12, value % 12, start.day, start.hour, start.minute, start.second)
    if setter == "day":
        return shifted(start.replace(day=1), (value - 1) * 86400)
    current = getattr(start, setter)
    return shifted(start, (value - current) * UNIT_SECONDS[setter])


for start in start_dates():
    for setter in SETTERS:
        for value in values(setter):
            got = expect(start, setter, value)
            fields = (start.year, start.month - 1, start.day, start.hour, start.minute, start.second)
            print(setter, *fields, value, *got)
