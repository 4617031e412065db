"""Cross-checks of the built-in description files where a slip in copying the
device documentation is easy: field counts, byte and register layout, enum
tables, labels, names, defaults, and a table of values checked one by one."""
import re
import sys
import unittest

from device_files import DuplicateKey, FILES, DEVICES_DIR, load, load_text

IDENT = re.compile(r'^[a-z][a-zA-Z0-9]*$')
VALUE_NAME = re.compile(r'^[a-z][a-z0-9_]*$')
HEX_PAIRS = re.compile(r'^[0-9A-F]{2}( [0-9A-F]{2})*$')

PR_SIZE = {'u8': 1, 'u16le': 2, 'i8': 1, 'i16le': 2, 'i32le': 4, 'f32le': 4, 'bool': 1, 'bits': 1}
PR_LIMITS = {'u8': (0, 255), 'u16le': (0, 65535), 'i8': (-128, 127), 'i16le': (-32768, 32767),
             'i32le': (-2**31, 2**31 - 1)}

FIELD_COUNTS = {
    've3114.json': {'config': 43, 'factory': 14, 'dispData': 32},
    'ra9202.json': {'factory': 23, 'config': 22, 'dispData': 36},
    'rozoviz.json': {'config': 27, 'info': 6, 'identity': 7, 'process': 6},
}


def pr_size(field):
    if field['type'] == 'enum':
        return 1 if field['storage'] == 'u8' else 2
    if field['type'] in ('ascii', 'bytes'):
        return field['length']
    return PR_SIZE[field['type']]


def modbus_width(field):
    return {'u16': 1, 'bits': 1, 'i32': 2}.get(field['type']) or field['registers']


def trailing_zeros(mask):
    return (mask & -mask).bit_length() - 1


def field_sets(name, doc):
    """(set id, fields) for each layout of a PR file and each block of a Modbus file."""
    if doc['protocol'] == 'pr':
        return list(doc['layouts'].items())
    return [(b['id'], b['fields']) for b in doc['blocks']]


def all_labels(doc):
    """(where, label) for every user-visible text pair of a description."""
    for g in doc.get('groups', []):
        yield f"groups.{g['id']}", g['label']
    for set_id, fields in field_sets(None, doc):
        for f in fields:
            if 'label' in f:
                yield f"{set_id}.{f['id']}", f['label']
            for value_name, label in f.get('valueLabels', {}).items():
                yield f"{set_id}.{f['id']}.{value_name}", label


def ranges_overlap(a_lo, a_hi, b_lo, b_hi):
    return a_lo < b_hi and b_lo < a_hi


DOCS = {name: load(name) for name in FILES}


class Layout(unittest.TestCase):
    def test_each_layout_and_block_has_the_documented_number_of_fields(self):
        for name, counts in FIELD_COUNTS.items():
            with self.subTest(file=name):
                got = {set_id: len(fields) for set_id, fields in field_sets(name, DOCS[name])}
                self.assertEqual(got, counts)

    def test_pr_fields_lie_inside_their_block_and_do_not_overlap(self):
        for name in ('ve3114.json', 'ra9202.json'):
            doc = DOCS[name]
            for block in doc['blocks']:
                fields = doc['layouts'][block['layout']]
                end = int(block['crc']['offset'], 16) if 'crc' in block else block['length']
                with self.subTest(file=name, block=block['id']):
                    if 'crc' in block:
                        self.assertLessEqual(end + 2, block['length'])
                    for i, f in enumerate(fields):
                        lo = int(f['offset'], 16)
                        hi = lo + pr_size(f)
                        self.assertLessEqual(hi, end, f'{f["id"]} runs past the block or into its CRC')
                        for g in fields[:i]:
                            g_lo = int(g['offset'], 16)
                            if not ranges_overlap(lo, hi, g_lo, g_lo + pr_size(g)):
                                continue
                            shared_byte_bits = (f['type'] == g['type'] == 'bits' and lo == g_lo
                                                and int(f['mask'], 16) & int(g['mask'], 16) == 0)
                            self.assertTrue(shared_byte_bits, f'{g["id"]} and {f["id"]} overlap')

    def test_pr_blocks_and_write_regions_lie_in_their_location(self):
        for name in ('ve3114.json', 'ra9202.json'):
            doc = DOCS[name]
            locations = {l['location']: (int(l['start'], 16), int(l['end'], 16)) for l in doc['locations']}
            for block in doc['blocks']:
                with self.subTest(file=name, block=block['id']):
                    start, end = locations[block['location']]
                    address = int(block['address'], 16)
                    self.assertGreaterEqual(address, start)
                    self.assertLessEqual(address + block['length'] - 1, end)
                    if 'write' in block:
                        w = block['write']
                        w_address = int(w['address'], 16)
                        self.assertEqual(w['length'] % w['chunk'], 0)
                        self.assertLessEqual(w_address, address)
                        self.assertGreaterEqual(w_address + w['length'], address + block['length'])
                        self.assertLessEqual(w_address + w['length'] - 1, end)
                        self.assertIn(w['activate']['location'], locations)

    def test_modbus_fields_lie_inside_their_block_and_do_not_overlap(self):
        for block in DOCS['rozoviz.json']['blocks']:
            fields = block['fields']
            with self.subTest(block=block['id']):
                self.assertLessEqual(block['start'] + block['count'], 65536)
                for i, f in enumerate(fields):
                    lo = f['register']
                    hi = lo + modbus_width(f)
                    self.assertGreaterEqual(lo, block['start'], f['id'])
                    self.assertLessEqual(hi, block['start'] + block['count'], f['id'])
                    for g in fields[:i]:
                        if not ranges_overlap(lo, hi, g['register'], g['register'] + modbus_width(g)):
                            continue
                        shared_register_bits = (f['type'] == g['type'] == 'bits' and lo == g['register']
                                                and int(f['mask'], 16) & int(g['mask'], 16) == 0)
                        self.assertTrue(shared_register_bits, f'{g["id"]} and {f["id"]} overlap')


class Enums(unittest.TestCase):
    def test_a_repeated_key_in_a_file_is_caught_rather_than_merged(self):
        for name in FILES:
            with self.subTest(file=name):
                load_text((DEVICES_DIR / name).read_text(encoding='utf-8'))  # raises on a duplicate
        with self.assertRaises(DuplicateKey):
            load_text('{"values": {"0x00": "temp", "0x00": "volt"}}')

    def test_raw_values_and_value_names_are_unique_and_fit_the_field(self):
        for name, doc in DOCS.items():
            for set_id, fields in field_sets(name, doc):
                for f in (f for f in fields if 'values' in f):
                    with self.subTest(file=name, field=f'{set_id}.{f["id"]}'):
                        raws = [int(k, 16) for k in f['values']]
                        names = list(f['values'].values())
                        self.assertEqual(len(set(raws)), len(raws), 'raw value listed twice')
                        self.assertEqual(len(set(names)), len(names), 'value name listed twice')
                        for n in names:
                            self.assertRegex(n, VALUE_NAME)
                        if f['type'] == 'enum':
                            limit = 0xFF if f['storage'] == 'u8' else 0xFFFF
                        else:
                            mask = int(f['mask'], 16)
                            limit = mask >> trailing_zeros(mask)
                        self.assertLessEqual(max(raws), limit)

    def test_value_labels_cover_exactly_the_value_names(self):
        for name, doc in DOCS.items():
            for set_id, fields in field_sets(name, doc):
                for f in (f for f in fields if 'valueLabels' in f):
                    with self.subTest(file=name, field=f'{set_id}.{f["id"]}'):
                        self.assertEqual(list(f['valueLabels']), list(f['values'].values()))


class Names(unittest.TestCase):
    def test_every_label_has_german_and_english_text(self):
        for name, doc in DOCS.items():
            for where, label in all_labels(doc):
                with self.subTest(file=name, label=where):
                    self.assertTrue(label['de'] and label['en'])

    def test_ids_are_lower_camel_case(self):
        for name, doc in DOCS.items():
            ids = [doc['id']] + [g['id'] for g in doc.get('groups', [])]
            ids += [l['name'] for l in doc.get('locations', [])] + [b['id'] for b in doc['blocks']]
            for set_id, fields in field_sets(name, doc):
                ids += [set_id] + [f['id'] for f in fields]
            for i in ids:
                with self.subTest(file=name, id=i):
                    self.assertRegex(i, IDENT)

    def test_field_ids_are_unique_within_their_layout_or_block(self):
        for name, doc in DOCS.items():
            for set_id, fields in field_sets(name, doc):
                with self.subTest(file=name, set=set_id):
                    ids = [f['id'] for f in fields]
                    self.assertEqual(len(ids), len(set(ids)))

    def test_texts_are_stored_as_utf8_characters_not_escapes(self):
        for name in FILES:
            with self.subTest(file=name):
                raw = (DEVICES_DIR / name).read_bytes()
                raw.decode('utf-8')
                self.assertNotIn(b'\\u', raw)

    def test_hidden_fields_explain_themselves(self):
        for name, doc in DOCS.items():
            for set_id, fields in field_sets(name, doc):
                for f in (f for f in fields if f.get('hidden')):
                    with self.subTest(file=name, field=f'{set_id}.{f["id"]}'):
                        self.assertTrue(f.get('note'))
                        self.assertNotIn('group', f)
                        self.assertNotIn('visibleIf', f)


class References(unittest.TestCase):
    """What the user interface follows must point at something real."""

    def test_groups_and_visibility_conditions_name_existing_things(self):
        for name, doc in DOCS.items():
            groups = {g['id'] for g in doc.get('groups', [])}
            for set_id, fields in field_sets(name, doc):
                by_id = {f['id']: f for f in fields}
                for f in fields:
                    with self.subTest(file=name, field=f'{set_id}.{f["id"]}'):
                        if 'group' in f:
                            self.assertIn(f['group'], groups)
                        for cond in f.get('visibleIf', []):
                            other = by_id[cond['field']]
                            for v in cond['in']:
                                if isinstance(v, bool):
                                    bool_like = other['type'] == 'bool' or (
                                        other['type'] == 'bits' and 'values' not in other
                                        and bin(int(other['mask'], 16)).count('1') == 1)
                                    self.assertTrue(bool_like, f'{v} on {other["id"]}')
                                else:
                                    self.assertIn(v, other['values'].values())

    def test_by_field_units_divisors_and_scales_use_raw_values_of_their_field(self):
        for name, doc in DOCS.items():
            for set_id, fields in field_sets(name, doc):
                by_id = {f['id']: f for f in fields}
                for f in fields:
                    for key in ('unit', 'divisor', 'scale'):
                        rule = f.get(key)
                        if not isinstance(rule, dict) or 'byField' not in rule:
                            continue
                        with self.subTest(file=name, field=f'{set_id}.{f["id"]}', key=key):
                            other = (by_id if rule.get('block', set_id) == set_id
                                     else {g['id']: g for s, gs in field_sets(name, doc)
                                           if s == rule['block'] for g in gs})[rule['byField']]
                            if key == 'scale' and 'values' not in other:
                                self.assertEqual(modbus_width(other), 1)
                                continue
                            raws = {int(k, 16) for k in other['values']}
                            for k in rule['values']:
                                self.assertIn(int(k, 16), raws)

    def test_from_field_units_name_a_text_field(self):
        for name, doc in DOCS.items():
            text_fields = {(s, f['id']) for s, fields in field_sets(name, doc)
                           for f in fields if f['type'] == 'ascii'}
            for set_id, fields in field_sets(name, doc):
                for f in fields:
                    unit = f.get('unit')
                    if isinstance(unit, dict) and 'fromField' in unit:
                        with self.subTest(file=name, field=f'{set_id}.{f["id"]}'):
                            self.assertIn((unit.get('block', set_id), unit['fromField']), text_fields)


class Defaults(unittest.TestCase):
    """Each default must be a value the user could have entered."""

    def check_pr(self, f, text):
        t = f['type']
        if t in PR_LIMITS:
            self.assertRegex(text, r'^[+-]?\d+$')
            lo, hi = (f['range']['min'], f['range']['max']) if 'range' in f else PR_LIMITS[t]
            self.assertTrue(lo <= int(text) <= hi, f'{text} outside {lo}..{hi}')
        elif t == 'f32le':
            float(text)
        elif t == 'bool':
            self.assertIn(text, ('true', 'false', '1', '0'))
        elif t == 'enum':
            self.assertIn(text, f['values'].values())
        elif t == 'bits':
            mask = int(f['mask'], 16)
            if text not in ('true', 'false'):
                self.assertTrue(0 <= int(text) <= mask >> trailing_zeros(mask))
        elif t == 'ascii':
            self.assertLessEqual(len(text), f['length'])
            self.assertTrue(all(0x20 <= ord(c) <= 0x7E for c in text))
        elif t == 'bytes':
            self.assertRegex(text, HEX_PAIRS)
            self.assertEqual(len(text.split(' ')), f['length'])

    def check_modbus(self, f, text, scale):
        t = f['type']
        if t in ('u16', 'i32'):
            raw = float(text) * scale
            self.assertAlmostEqual(raw, round(raw), places=6)
            lo, hi = (f['range']['min'], f['range']['max']) if 'range' in f else (
                (0, 65535) if t == 'u16' else (-2**31, 2**31 - 1))
            self.assertTrue(lo <= round(raw) <= hi, f'raw {raw} outside {lo}..{hi}')
        elif t == 'bits' and 'values' in f:
            self.assertIn(text, f['values'].values())
        elif t == 'bits':
            mask = int(f['mask'], 16)
            lo, hi = (f['range']['min'], f['range']['max']) if 'range' in f else (
                0, mask >> trailing_zeros(mask))
            v = {'true': 1, 'false': 0}.get(text)
            self.assertTrue(lo <= (int(text) if v is None else v) <= hi)
        elif t == 'ascii':
            self.assertLessEqual(len(text), 2 * f['registers'])
        elif t == 'raw':
            self.assertRegex(text, HEX_PAIRS)
            self.assertEqual(len(text.split(' ')), 2 * f['registers'])

    @staticmethod
    def text(value):
        return ('true' if value else 'false') if isinstance(value, bool) else str(value)

    def test_defaults_fit_their_field(self):
        for name, doc in DOCS.items():
            for set_id, fields in field_sets(name, doc):
                defaults = {f['id']: f['default'] for f in fields if 'default' in f}
                for f in (f for f in fields if 'default' in f):
                    with self.subTest(file=name, field=f'{set_id}.{f["id"]}'):
                        text = self.text(f['default'])
                        if doc['protocol'] == 'pr':
                            self.check_pr(f, text)
                            continue
                        scale = f.get('scale', 1)
                        if isinstance(scale, dict):
                            # the factory image holds the reference field's default
                            ref = next(g for g in fields if g['id'] == scale['byField'])
                            raw = {v: int(k, 16) for k, v in ref['values'].items()}[defaults[ref['id']]]
                            scale = next((d for k, d in scale['values'].items() if int(k, 16) == raw),
                                         scale['default'])
                        self.check_modbus(f, text, scale)

    def test_the_device_number_default_matches_the_device(self):
        for name in ('ve3114.json', 'ra9202.json'):
            doc = DOCS[name]
            with self.subTest(file=name):
                config = next(b for b in doc['blocks'] if 'write' in b)
                device_no = next(f for f in doc['layouts'][config['layout']] if f['id'] == 'deviceNo')
                self.assertEqual(device_no['default'], int(doc['deviceNo'], 16))


def pr_field(doc, layout, field_id):
    return next(f for f in doc['layouts'][layout] if f['id'] == field_id)


def pr_block(doc, block_id):
    return next(b for b in doc['blocks'] if b['id'] == block_id)


def mb_block(doc, block_id):
    return next(b for b in doc['blocks'] if b['id'] == block_id)


def mb_field(doc, block_id, field_id):
    return next(f for f in mb_block(doc, block_id)['fields'] if f['id'] == field_id)


VE, RA, RZ = DOCS['ve3114.json'], DOCS['ra9202.json'], DOCS['rozoviz.json']

# (what, actual, expected): values copied from the device documentation tables.
SPOT_CHECKS = [
    ('ve3114 device', {k: VE[k] for k in ('id', 'deviceNo', 'serial', 'maxReadLength', 'product')},
     {'id': 've3114', 'deviceNo': '0x3114', 'serial': {'baudRate': 115200, 'rts': True, 'dtr': True},
      'maxReadLength': 64, 'product': 'VIDERU-DA-RA'}),
    ('ve3114 identification', VE['identification'], {'block': 'config', 'deviceNoField': 'deviceNo'}),
    ('ve3114 locations', [(l['location'], l['name'], l['start'], l['end']) for l in VE['locations']],
     [(0, 'internalFlash', '0x0', '0x7FFF'), (1, 'internalRam', '0x0', '0x5FF'),
      (2, 'externalFlash', '0x0', '0x21000'), (3, 'configurationFlash', '0x0', '0x80')]),
    ('ve3114 groups', [(g['id'], g['label']['de']) for g in VE['groups']],
     [('channel', 'Kanalname und -typ'), ('input', 'Eingang'), ('output', 'Ausgang')]),
    ('ve3114 blocks', [(b['id'], b['layout'], b['location'], b['address'], b['length'], b.get('crc'))
                       for b in VE['blocks']],
     [('config', 'config', 3, '0x00', 128, {'offset': '0x7E', 'order': 'be'}),
      ('recovery', 'config', 2, '0x1FE78', 128, {'offset': '0x7E', 'order': 'be'}),
      ('factory', 'factory', 2, '0x1FF80', 152, {'offset': '0x96', 'order': 'be'}),
      ('dispData', 'dispData', 1, '0x5C0', 31, None)]),
    ('ve3114 config write', pr_block(VE, 'config')['write'],
     {'address': '0x00', 'length': 128, 'chunk': 64,
      'activate': {'location': 1, 'address': '0x5DB', 'value': '0x02'}}),
    ('ve3114 only config is writable', [b['id'] for b in VE['blocks'] if 'write' in b], ['config']),
    ('ve3114 inputType', {k: pr_field(VE, 'config', 'inputType')[k] for k in ('offset', 'default', 'values')},
     {'offset': '0x05', 'default': 'temp',
      'values': {'0x00': 'temp', '0x01': 'potm', '0x02': 'linr', '0x03': 'curr', '0x04': 'volt'}}),
    ('ve3114 linResHigh', {k: pr_field(VE, 'config', 'linResHigh')[k] for k in ('offset', 'range', 'default', 'unit')},
     {'offset': '0x0B', 'range': {'min': 1, 'max': 9999}, 'default': 1000, 'unit': 'Ω'}),
    ('ve3114 ptType visibility', pr_field(VE, 'config', 'ptType')['visibleIf'],
     [{'field': 'inputType', 'in': ['temp']}, {'field': 'tempType', 'in': ['pt']}]),
    ('ve3114 aOutHi', {k: pr_field(VE, 'config', 'aOutHi')[k] for k in ('offset', 'type', 'default', 'divisor', 'unit')},
     {'offset': '0x4D', 'type': 'i32le', 'default': 1500, 'divisor': 10,
      'unit': {'byField': 'tempUnit', 'values': {'0x00': '°C', '0x01': '°F'}, 'default': '°C'}}),
    ('ve3114 calibRange100', {k: pr_field(VE, 'config', 'calibRange100')[k]
                              for k in ('offset', 'default', 'divisor', 'unit', 'visibleIf')},
     {'offset': '0x61', 'default': 100, 'divisor': 1000,
      'unit': {'byField': 'inputType', 'values': {'0x03': 'mA', '0x04': 'V'}},
      'visibleIf': [{'field': 'inputType', 'in': ['curr', 'volt']}, {'field': 'useCalib', 'in': [True]}]}),
    ('ve3114 iOutRange skips raw 2', list(pr_field(VE, 'config', 'iOutRange')['values']),
     ['0x00', '0x01', '0x03', '0x04']),
    ('ve3114 vOutRange label', pr_field(VE, 'config', 'vOutRange')['valueLabels']['vr1_02'],
     {'de': '1 – 0,2 V', 'en': '1 – 0.2 V'}),
    ('ve3114 tcType last value', list(pr_field(VE, 'config', 'tcType')['values'].items())[-1], ('0x0C', 'tc_lr')),
    ('ve3114 hidden fields', [f['id'] for f in VE['layouts']['config'] if f.get('hidden')],
     ['dispUnit', 'decPoint', 'displayLo', 'displayHi', 'contrast', 'backlight', 'line3', 'enablePassword',
      'calibPoint0', 'calibPoint100', 'bias', 'language']),
    ('ve3114 secret fields', [f['id'] for f in VE['layouts']['config'] if f.get('secret')], ['password']),
    ('ve3114 reserved bytes', [(f['offset'], f['length'], f['default']) for f in VE['layouts']['config']
                               if f['id'] in ('reserved2', 'reserved3', 'reserved4', 'spare')],
     [('0x5C', 1, '00'), ('0x72', 3, '00 00 00'), ('0x77', 4, 'D2 65 07 0F'), ('0x7B', 3, 'BD 12 00')]),
    ('ve3114 tagText', {k: pr_field(VE, 'config', 'tagText')[k] for k in ('offset', 'length', 'default', 'group', 'label')},
     {'offset': '0x53', 'length': 6, 'default': 'TAGNO', 'group': 'channel', 'label': {'de': 'TAG', 'en': 'Tag'}}),
    ('ve3114 factory label', pr_field(VE, 'factory', 'calibrationSoftware')['label'],
     {'de': 'Kalibrier-/Prüfsoftware', 'en': 'Calibration/test software'}),
    ('ve3114 errSupply', (pr_field(VE, 'dispData', 'errSupply')['offset'], pr_field(VE, 'dispData', 'errSupply')['mask'],
                          pr_field(VE, 'dispData', 'errSupply')['label']['de']),
     ('0x08', '0x02', 'Versorgung außerhalb der Grenzen')),
    ('ve3114 internalTemp', {k: pr_field(VE, 'dispData', 'internalTemp')[k] for k in ('offset', 'type', 'divisor', 'unit')},
     {'offset': '0x1D', 'type': 'i16le', 'divisor': 10, 'unit': '°C'}),
    ('ve3114 percentPv', {k: pr_field(VE, 'dispData', 'percentPv')[k] for k in ('offset', 'divisor', 'unit')},
     {'offset': '0x04', 'divisor': 100, 'unit': '%'}),

    ('ra9202 device', {k: RA[k] for k in ('id', 'deviceNo', 'serial', 'maxReadLength')},
     {'id': 'ra9202', 'deviceNo': '0x9202', 'serial': {'baudRate': 115200, 'rts': False, 'dtr': False},
      'maxReadLength': 32}),
    # The product name titles a document without variant, as the other descriptions' do.
    ('ra9202 product', RA.get('product'), 'DUDODI'),
    ('ra9202 identification', RA['identification'],
     {'block': 'factory', 'deviceNoField': 'deviceNo', 'variantField': 'deviceType'}),
    ('ra9202 variants', [(v['code'], v['value'], v['name']) for v in RA['variants']],
     [('B1A', '0x0B1A', 'ZUREZI-RIZ-ERI'), ('B2A', '0x0B2A', 'ZARADE-RAR-IVE-ZOD'),
      ('B3A', '0x0B3A', 'ZADADO-DIV-ERO-RUR'), ('B1B', '0x0B1B', 'DAZEZE-2RUZ-2EVO'),
      ('B2B', '0x0B2B', 'ZADUDI-2DOZ-2OZU-ZAZ'), ('B3B', '0x0B3B', 'DAZAVE-2VED-2AVO-VAD')]),
    ('ra9202 locations', [(l['location'], l['name'], l['end']) for l in RA['locations']],
     [(0, 'internalFlash', '0x27FF'), (1, 'internalRam', '0x3FF'), (2, 'externalFlash', '0x57FF'),
      (3, 'informationFlash', '0xBF')]),
    ('ra9202 groups', [(g['id'], g['label']['en']) for g in RA['groups']],
     [('alarm', 'Alarm configuration'), ('ch1', 'Channel 1'), ('ch2', 'Channel 2')]),
    ('ra9202 blocks', [(b['id'], b['layout'], b['location'], b['address'], b['length'], b.get('crc'))
                       for b in RA['blocks']],
     [('factory', 'factory', 3, '0x00', 64, {'offset': '0x3E', 'order': 'be'}),
      ('recovery', 'config', 3, '0x40', 40, {'offset': '0x26', 'order': 'be'}),
      ('config', 'config', 3, '0x80', 40, {'offset': '0x26', 'order': 'be'}),
      ('dispData', 'dispData', 1, '0x100', 13, None)]),
    ('ra9202 config write', pr_block(RA, 'config')['write'],
     {'address': '0x80', 'length': 64, 'chunk': 32,
      'activate': {'location': 1, 'address': '0x10A', 'value': '0x01'}}),
    ('ra9202 config deviceType', {k: pr_field(RA, 'config', 'deviceType')[k] for k in ('offset', 'storage', 'default')},
     {'offset': '0x14', 'storage': 'u16le', 'default': 'b2b'}),
    ('ra9202 factory deviceType values', pr_field(RA, 'factory', 'deviceType')['values'],
     {'0x0B1A': 'b1a', '0x0B2A': 'b2a', '0x0B3A': 'b3a', '0x0B1B': 'b1b', '0x0B2B': 'b2b', '0x0B3B': 'b3b'}),
    ('ra9202 password', {k: pr_field(RA, 'config', 'password')[k] for k in ('offset', 'secret', 'safetyRelated', 'range')},
     {'offset': '0x04', 'secret': True, 'safetyRelated': True, 'range': {'min': 0, 'max': 9999}}),
    ('ra9202 functionCh2', {k: pr_field(RA, 'config', 'functionCh2')[k]
                            for k in ('offset', 'group', 'visibleIf', 'safetyRelated', 'valueLabels')},
     {'offset': '0x1E', 'group': 'ch2', 'visibleIf': [{'field': 'deviceType', 'in': ['b1b', 'b2b', 'b3b']}],
      'safetyRelated': True,
      'valueLabels': {'inverse': {'de': 'Invertiert', 'en': 'Inverse'}, 'direct': {'de': 'Direkt', 'en': 'Direct'}}}),
    ('ra9202 hidden fields', [f['id'] for f in RA['layouts']['config'] if f.get('hidden')],
     ['enableRailError', 'contrast', 'backlight', 'lineFunction', 'enablePassword', 'language']),
    ('ra9202 safety-related config fields', [f['id'] for f in RA['layouts']['config'] if f.get('safetyRelated')],
     ['deviceNo', 'password', 'passwordTry', 'enableSil', 'functionCh1', 'functionCh2']),
    ('ra9202 backlight', (pr_field(RA, 'config', 'backlight')['range'], pr_field(RA, 'config', 'backlight')['default']),
     ({'min': 0, 'max': 9}, 9)),
    ('ra9202 inOffset', (pr_field(RA, 'factory', 'inOffset')['type'], pr_field(RA, 'factory', 'inOffset')['range']),
     ('i16le', {'min': -1023, 'max': 1023})),
    ('ra9202 confStatus', {k: pr_field(RA, 'dispData', 'confStatus')[k] for k in ('offset', 'type', 'length', 'safetyRelated')},
     {'offset': '0x00', 'type': 'ascii', 'length': 4, 'safetyRelated': True}),
    ('ra9202 outLd2', (pr_field(RA, 'dispData', 'outLd2')['offset'], pr_field(RA, 'dispData', 'outLd2')['mask']),
     ('0x0B', '0x0C')),
    ('ra9202 errSetupMismatch', pr_field(RA, 'dispData', 'errSetupMismatch')['label'],
     {'de': 'Fehler: Einstellung passt nicht zur Konfiguration', 'en': 'Error: setup does not match configuration'}),

    ('rozOviz device', {k: RZ[k] for k in ('id', 'name', 'serial', 'slave', 'identification', 'write')},
     {'id': 'rozOviz', 'name': 'ROVORU-ZO-ZI-ZU-RE', 'serial': {'baudRate': 9600, 'rts': True, 'dtr': False},
      'slave': 1, 'identification': {'block': 'identity', 'field': 'unitType', 'equals': 'ROVORU-ZO-ZI-ZU-RE'},
      'write': {'configMode': True, 'settleMs': 9000}}),
    ('rozOviz groups', [(g['id'], g['label']['de'], g['label']['en']) for g in RZ['groups']],
     [('input', 'Eingang', 'Input signal'), ('output', 'Analoger Ausgangswert', 'Analog output'),
      ('alarm', 'Prozessalarm', 'Process alarm'), ('ident', 'Identifikation', 'Identification')]),
    ('rozOviz blocks', [(b['id'], b['table'], b['start'], b['count'], b.get('writable')) for b in RZ['blocks']],
     [('config', 'holding', 0, 26, True), ('info', 'holding', 99, 55, True),
      ('identity', 'holding', 1299, 38, None), ('process', 'input', 0, 8, None)]),
    ('rozOviz sensorType', {k: mb_field(RZ, 'config', 'sensorType')[k] for k in ('register', 'mask', 'default')},
     {'register': 0, 'mask': '0x00FF', 'default': 'current_25ma'}),
    ('rozOviz sensorType raw values', [int(k, 16) for k in mb_field(RZ, 'config', 'sensorType')['values']],
     [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x11, 0x13, 0x21, 0x23, 0x26, 0x30, 0x31,
      0x40, 0x41, 0x42, 0x43, 0x44, 0x51, 0x54, 0x55, 0x60, 0x70, 0x74]),
    ('rozOviz potentiometer label', mb_field(RZ, 'config', 'sensorType')['valueLabels']['potentiometer'],
     {'de': '1.2…500KOhm', 'en': '1.2...500KOhm'}),
    ('rozOviz inputLow', {k: mb_field(RZ, 'config', 'inputLow')[k] for k in ('register', 'type', 'default', 'scale', 'unit')},
     {'register': 2, 'type': 'i32', 'default': 4,
      'scale': {'byField': 'sensorType', 'values': {'0x30': 10000, '0x51': 1000000, '0x74': 10}, 'default': 1000},
      'unit': {'fromField': 'engineeringUnit'}}),
    ('rozOviz engineeringUnit', {k: mb_field(RZ, 'config', 'engineeringUnit')[k] for k in ('register', 'type', 'registers', 'default')},
     {'register': 1, 'type': 'ascii', 'registers': 1, 'default': 'mA'}),
    ('rozOviz burnoutAction', {k: mb_field(RZ, 'config', 'burnoutAction')[k] for k in ('mask', 'default', 'readOnly', 'group')},
     {'mask': '0xC000', 'default': 3, 'readOnly': True, 'group': 'output'}),
    ('rozOviz outputLowClamp', {k: mb_field(RZ, 'config', 'outputLowClamp')[k] for k in ('register', 'range', 'default', 'scale', 'unit')},
     {'register': 15, 'range': {'min': 3500, 'max': 20000}, 'default': 3.5, 'scale': 1000, 'unit': 'mA'}),
    ('rozOviz transferFunction', mb_field(RZ, 'config', 'transferFunction')['values'],
     {'0x00': 'user_defined', '0x05': 'sqrt', '0x0A': 'linear', '0x14': 'square'}),
    ('rozOviz square label', mb_field(RZ, 'config', 'transferFunction')['valueLabels']['square'], {'de': 'x²', 'en': 'x²'}),
    ('rozOviz alarmType', {k: mb_field(RZ, 'config', 'alarmType')[k] for k in ('register', 'mask', 'default', 'values')},
     {'register': 24, 'mask': '0x00FE', 'default': 'high',
      'values': {'0x0': 'disabled', '0x1': 'window', '0x2': 'low', '0x4': 'high'}}),
    ('rozOviz alarmWindow', {k: mb_field(RZ, 'config', 'alarmWindow')[k] for k in ('register', 'default', 'label', 'visibleIf')},
     {'register': 22, 'default': 0, 'label': {'de': 'Fensterbreite ± (halbe Breite)', 'en': 'Window ± (half width)'},
      'visibleIf': [{'field': 'alarmType', 'in': ['window']}]}),
    ('rozOviz alarmResetDelay', {k: mb_field(RZ, 'config', 'alarmResetDelay')[k] for k in ('register', 'mask', 'range', 'unit')},
     {'register': 25, 'mask': '0xFF00', 'range': {'min': 0, 'max': 99}, 'unit': 's'}),
    ('rozOviz read-only config fields', [f['id'] for f in mb_block(RZ, 'config')['fields'] if f.get('readOnly')],
     ['burnoutAction', 'sincFilterAdc', 'ipBufferAdc']),
    ('rozOviz info', [(f['id'], f['register'], f['type'], f.get('registers'), f.get('default'))
                      for f in mb_block(RZ, 'info')['fields']],
     [('lastConfigDate', 99, 'raw', 2, '00 00 00 00'), ('configuredBy', 101, 'ascii', 16, ''),
      ('initials', 117, 'ascii', 4, ''), ('deviceTag', 121, 'ascii', 16, 'TAGNO'),
      ('userReference', 137, 'ascii', 16, ''), ('unitAddress', 153, 'bits', None, 1)]),
    ('rozOviz identity', [(f['id'], f['register'], f.get('registers'), f.get('secret', False))
                          for f in mb_block(RZ, 'identity')['fields']],
     [('unitType', 1299, 16, False), ('serialNumber', 1315, 6, False), ('configurationPassword', 1321, 4, True),
      ('calibrationPassword', 1325, 4, True), ('factoryPassword', 1329, 4, True),
      ('softwareRevision', 1333, 2, False), ('hardwareRevision', 1335, 2, False)]),
    ('rozOviz process inputValue unit and scale',
     {k: mb_field(RZ, 'process', 'inputValue')[k] for k in ('unit', 'scale')},
     {'unit': {'fromField': 'engineeringUnit', 'block': 'config'},
      'scale': {**mb_field(RZ, 'config', 'inputLow')['scale'], 'block': 'config'}}),
    ('rozOviz cjcTemperature', {k: mb_field(RZ, 'process', 'cjcTemperature')[k] for k in ('register', 'type', 'scale', 'unit')},
     {'register': 6, 'type': 'u16', 'scale': 100, 'unit': '°C'}),
    ('rozOviz alarmOutputType label kept as documented',
     mb_field(RZ, 'config', 'alarmOutputType')['valueLabels']['normally_de_energised'],
     {'de': 'Angezogen bei Alarm', 'en': 'Energized on Alarm '}),
]


class SpotChecks(unittest.TestCase):
    def test_values_match_the_device_documentation(self):
        for what, actual, expected in SPOT_CHECKS:
            with self.subTest(what):
                self.assertEqual(actual, expected)


if __name__ == '__main__':
    sys.exit(unittest.main())
