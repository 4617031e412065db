"""The built-in description files validate against their JSON Schemas, and
the schemas are strict enough to catch a misspelt key while a file is edited."""
import copy
import sys
import unittest

import jsonschema

from device_files import FILES, DEVICES_DIR, SCHEMA_DIR, load, load_schema


def validator(schema_name):
    schema = load_schema(schema_name)
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    return cls(schema)


def pr_field(doc, layout, field_id):
    return next(f for f in doc['layouts'][layout] if f['id'] == field_id)


def modbus_field(doc, block_id, field_id):
    block = next(b for b in doc['blocks'] if b['id'] == block_id)
    return next(f for f in block['fields'] if f['id'] == field_id)


def rename(obj, old, new):
    obj[new] = obj.pop(old)


# (description, file, edit of the parsed document, should it still validate)
MUTATIONS = [
    ('misspelt top-level key', 've3114.json',
     lambda d: rename(d, 'maxReadLength', 'maxReadLenght'), False),
    ('misspelt field key', 've3114.json',
     lambda d: rename(pr_field(d, 'config', 'vRange'), 'visibleIf', 'visbleIf'), False),
    ('misspelt key inside a condition', 've3114.json',
     lambda d: rename(pr_field(d, 'config', 'vRange')['visibleIf'][0], 'in', 'is'), False),
    ('misspelt block key', 'ra9202.json',
     lambda d: rename(d['blocks'][2], 'write', 'wirte'), False),
    ('misspelt crc key', 'ra9202.json',
     lambda d: rename(d['blocks'][0]['crc'], 'order', 'ordr'), False),
    ('misspelt activation key', 've3114.json',
     lambda d: rename(d['blocks'][0]['write']['activate'], 'value', 'val'), False),
    ('extra language in a label', 'ra9202.json',
     lambda d: pr_field(d, 'config', 'tagCh1')['label'].update(fr='Repère'), False),
    ('note on a group', 'rozoviz.json',
     lambda d: d['groups'][0].update(note='x'), False),
    ('misspelt Modbus field key', 'rozoviz.json',
     lambda d: rename(modbus_field(d, 'info', 'unitAddress'), 'readOnly', 'readonly'), False),
    ('misspelt register block key', 'rozoviz.json',
     lambda d: d['blocks'][0].update(writeable=True), False),
    ('PR-only key in a Modbus field', 'rozoviz.json',
     lambda d: modbus_field(d, 'config', 'outputLow').update(divisor=1000), False),
    ('lower-case hex text', 've3114.json',
     lambda d: d['blocks'][3].update(address='0x5c0'), False),
    ('enum without storage', 've3114.json',
     lambda d: pr_field(d, 'config', 'inputType').pop('storage'), False),
    ('u8 enum with a 16-bit key', 've3114.json',
     lambda d: pr_field(d, 'config', 'line3')['values'].update({'0x100': 'wide'}), False),
    ('range on a float field', 've3114.json',
     lambda d: pr_field(d, 'config', 'bias').update(range={'min': 0, 'max': 1}), False),
    ('hidden field without a note', 've3114.json',
     lambda d: pr_field(d, 'config', 'bias').pop('note'), False),
    ('scale on a bits field', 'rozoviz.json',
     lambda d: modbus_field(d, 'config', 'alarmType').update(scale=10), False),
    ('writable input block', 'rozoviz.json',
     lambda d: d['blocks'][3].update(writable=True), False),
    ('by-field scale naming its block by number', 'rozoviz.json',
     lambda d: modbus_field(d, 'process', 'inputValue')['scale'].update(block=3), False),
    ('field id that is not lowerCamelCase', 'rozoviz.json',
     lambda d: modbus_field(d, 'process', 'alarmStatus').update(id='alarm_status'), False),
    # The object forms of unit, divisor and scale ignore keys they do not define.
    ('extra key in a by-field unit', 've3114.json',
     lambda d: pr_field(d, 'config', 'aOutLo')['unit'].update(comment='x'), True),
    ('extra key in a by-field divisor', 've3114.json',
     lambda d: pr_field(d, 'config', 'aOutLo').update(
         divisor={'byField': 'tempUnit', 'values': {'0x00': 10}, 'default': 10, 'comment': 'x'}), True),
    ('extra key in a by-field scale', 'rozoviz.json',
     lambda d: modbus_field(d, 'config', 'inputLow')['scale'].update(comment='x'), True),
    ('extra key in a from-field unit', 'rozoviz.json',
     lambda d: modbus_field(d, 'process', 'inputValue')['unit'].update(comment='x'), True),
]


class BuiltInFiles(unittest.TestCase):
    def test_each_file_validates_against_its_schema(self):
        for name, schema_name in FILES.items():
            with self.subTest(file=name):
                errors = [f'{list(e.absolute_path)}: {e.message}'
                          for e in validator(schema_name).iter_errors(load(name))]
                self.assertEqual(errors, [])

    def test_each_file_names_its_schema_by_a_relative_path_that_exists(self):
        for name, schema_name in FILES.items():
            with self.subTest(file=name):
                ref = load(name)['$schema']
                self.assertEqual(ref, f'./schema/{schema_name}')
                self.assertTrue((DEVICES_DIR / ref).resolve() == (SCHEMA_DIR / schema_name).resolve())


class Strictness(unittest.TestCase):
    def test_edits_are_refused_or_accepted_as_the_format_says(self):
        for what, name, edit, valid in MUTATIONS:
            with self.subTest(what):
                doc = copy.deepcopy(load(name))
                edit(doc)
                errors = list(validator(FILES[name]).iter_errors(doc))
                if valid:
                    self.assertEqual([e.message for e in errors], [])
                else:
                    self.assertNotEqual(errors, [], f'{what} was accepted')


if __name__ == '__main__':
    sys.exit(unittest.main())
