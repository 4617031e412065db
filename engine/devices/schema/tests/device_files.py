"""Shared loading helpers for the description-file tests.

The built-in description files sit two directories above this one
(engine/devices/*.json); their schemas sit one directory above.
"""
import json
import pathlib

SCHEMA_DIR = pathlib.Path(__file__).resolve().parent.parent
DEVICES_DIR = SCHEMA_DIR.parent

# file name -> schema file name
FILES = {
    've3114.json': 'pr-device.schema.json',
    'ra9202.json': 'pr-device.schema.json',
    'rozoviz.json': 'modbus-device.schema.json',
}


class DuplicateKey(ValueError):
    pass


def _no_duplicates(pairs):
    # json.loads keeps the last of two equal keys without a word; in a values
    # table that silently drops an enum entry, so a duplicate is an error here.
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise DuplicateKey(f'duplicate key {key!r}')
        seen[key] = value
    return seen


def load_text(text):
    return json.loads(text, object_pairs_hook=_no_duplicates)


def load(name):
    try:
        return load_text((DEVICES_DIR / name).read_text(encoding='utf-8'))
    except DuplicateKey as e:
        raise DuplicateKey(f'{name}: {e}') from None


def load_schema(name):
    return json.loads((SCHEMA_DIR / name).read_text(encoding='utf-8'))
