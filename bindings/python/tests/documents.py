# SPDX-License-Identifier: MIT
"""Random nested documents and paths into them, and the definition that
paths are held to: the chain of single-step calls."""

import json
import random

import qor_json

# Few keys, so that paths meet members often; "0" and "1" are keys that an
# int step also takes, "a/b" and "t~" need escapes in a pointer.
KEYS = ["a", "b", "0", "1", "a/b", "t~", "é", ""]


def random_value(rng, depth, fractions):
    """A random value; numbers with fractions and exponents when asked."""
    roll = rng.random()
    if depth < 4 and roll < 0.3:
        members = [(rng.choice(KEYS), random_value(rng, depth + 1, fractions)) for _ in range(rng.randrange(5))]
        return ("object", members)
    if depth < 4 and roll < 0.5:
        return ("array", [random_value(rng, depth + 1, fractions) for _ in range(rng.randrange(5))])
    return ("scalar", rng.choice([
        None, True, False, 0, -7, 123456789, 2**40,
        "x", "", "tab\there", "quote\"", "ü", "line\nfeed",
    ] + ([1.5, -0.25, 1e300, 2**70] if fractions else [])))


def render(rng, value):
    """JSON text of a random value, with random whitespace; members kept in
    order, duplicate keys included."""
    kind, content = value
    space = lambda: rng.choice(["", "", " ", "\n  "])  # noqa: E731
    if kind == "object":
        body = ",".join(f"{space()}{json.dumps(key)}{space()}:{space()}{render(rng, item)}" for key, item in content)
        return "{" + body + space() + "}"
    if kind == "array":
        return "[" + ",".join(space() + render(rng, item) for item in content) + space() + "]"
    return json.dumps(content, ensure_ascii=rng.random() < 0.5)


def random_document(rng, fractions):
    """A random object or array as JSON text, and its value."""
    while True:
        value = random_value(rng, 0, fractions)
        if value[0] != "scalar":
            return render(rng, value), value


def random_path(rng, value, int_keys):
    """A path that mostly follows the value and sometimes leaves it: keys
    ("0" and "1" as ints when `int_keys`, else as str), indices, negative
    ints, huge ints."""
    path = []
    while rng.random() < 0.85:
        kind, content = value
        if kind == "object" and content and rng.random() < 0.8:
            key, value = rng.choice(content)
            path.append(int(key) if key in ("0", "1") and int_keys else key)
        elif kind == "array" and content and rng.random() < 0.8:
            index = rng.randrange(len(content))
            value = content[index]
            path.append(index)
        else:
            # 0 would be the key "0" too: only where "0" is an int anyway.
            path.append(rng.choice(["a", "zz", 3, -1, 2**63, 2**64 + 1] + ([0] if int_keys else [])))
            break
    return tuple(path)


def chain(text, path, strict):
    """The definition of the value at a path: get for a key step and
    array_get for an index step, each on the previous answer; an int step
    into an object is its decimal key."""
    current = qor_json.stringify(text, strict=strict) if not path else text
    for step in path:
        if isinstance(step, int):
            if step < 0:
                return None
            if qor_json.type_of(current, strict=strict) == "array":
                current = qor_json.array_get(current, step, strict=strict) if step < 2**63 else None
            else:
                current = qor_json.get(current, str(step), strict=strict)
        else:
            current = qor_json.get(current, step, strict=strict)
        if current is None:
            return None
    return current
