"""Reference model of the numbered marker pairs of compiled lines: "ƒN£…ƒN£", "®N©…®N©"."""

import re

CALL_MARKER = ('ƒ', '£')
PROPERTY_MARKER = ('®', '©')


def marker_numbers(line, kind):
    opening, closing = kind
    pattern = re.escape(opening) + '([0-9]+)' + re.escape(closing)
    return [int(digits) for digits in re.findall(pattern, line)]


def replace_pairs(line, marker, replacement):
    """Each pair of `marker`, from the left, becomes replacement(text between the two); a pair
    whose text was seen before in this pass takes the same result without a new call. Only
    pairs count: the same text standing elsewhere (across two pairs, say) is not replaced, and
    a marker left without a partner stays with the rest of the line."""
    results = {}
    out = []
    start = 0
    while True:
        first = line.find(marker, start)
        second = line.find(marker, first + 1) if first >= 0 else -1
        if second < 0:
            break
        end = second + len(marker)
        pair = line[first:end]
        if pair not in results:
            results[pair] = replacement(line[first + len(marker):second])
        out.append(line[start:first])
        out.append(results[pair])
        start = end
    out.append(line[start:])
    return ''.join(out)


def expand(line, kind, replacement):
    """One pass per marker number, smallest first, so that inner pairs (smaller numbers) are
    replaced before the pairs that hold them. The texts put into the line are searched again
    only by the passes of larger numbers, up to the largest number the line had at the start."""
    numbers = marker_numbers(line, kind)
    if not numbers:
        return line
    opening, closing = kind
    for number in range(min(numbers), max(numbers) + 1):
        line = replace_pairs(line, f'{opening}{number}{closing}', replacement)
    return line
