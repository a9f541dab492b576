#!/usr/bin/env python3
"""Generates the lookup structures of the video decoder core from the code
tables in this folder.

Usage: gen_tables.py TABLE_FOLDER HEADER OUTPUT_CPP

TABLE_FOLDER holds the *.txt code tables, HEADER is src/codec/vlc_tables.h
(its declarations are checked against what is generated) and OUTPUT_CPP is
the C++ source written. Every structure is checked while it is built: codes
must be prefix-free, every index of a direct table must lie inside exactly
one code, and complete trees must leave no entry unassigned.
"""
import os
import re
import sys


class TableError(Exception):
    pass


def require(cond, what):
    if not cond:
        raise TableError(what)


# ------------------------------------------------------------------ loading
def load(folder, name):
    """Returns (fields, rows): rows are token lists without comments."""
    fields, rows = None, []
    with open(os.path.join(folder, name)) as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('#'):
                if line.startswith('# fields:'):
                    fields = line[len('# fields:'):].split()
                continue
            if '#' in line:
                line = line[:line.index('#')]
            tokens = line.split()
            if tokens:
                rows.append(tokens)
    require(fields is not None, '%s: no "# fields:" line' % name)
    return fields, rows


def check_prefix_free(name, codes):
    ordered = sorted(codes)
    for a, b in zip(ordered, ordered[1:]):
        require(not b.startswith(a), '%s: code %s is a prefix of %s' % (name, a, b))
    require(len(set(codes)) == len(codes), '%s: duplicate codes' % name)


# ------------------------------------------------- direct index tables
def direct_table(name, codes, size, index_of, length_of, invalid_below=None):
    """Builds a table of (value, length) pairs.

    codes: list of (bitstring, value). index_of(bits) maps a look-ahead
    bit string (all possible strings of the table's width) to the entry index
    or None; each entry must be covered by exactly one code, except indices
    that no code covers, which become invalid."""
    entries = [None] * size
    for code, value in codes:
        for idx in index_of(code):
            require(0 <= idx < size, '%s: index %d out of range' % (name, idx))
            require(entries[idx] is None, '%s: entry %d claimed twice' % (name, idx))
            entries[idx] = (value, length_of(code))
    return [e if e is not None else ('VLC_INVALID', 0) for e in entries]


def extensions(prefix, width):
    """Every bit string of the given width that starts with prefix."""
    if len(prefix) >= width:
        return [prefix[:width]]
    rest = width - len(prefix)
    return [prefix + format(i, '0%db' % rest) for i in range(1 << rest)]


def ranged_index(code, width, lo, hi, divisor, offset):
    """Indices of a table that covers look-ahead values lo..hi of the given
    width as value / divisor - offset; the code must fill whole entries."""
    out = set()
    for bits in extensions(code, width):
        v = int(bits, 2)
        if lo <= v <= hi:
            out.add(v // divisor - offset)
    if out:
        # every look-ahead value of each claimed entry must start with the code
        for idx in out:
            for v in range((idx + offset) * divisor, (idx + offset + 1) * divisor):
                bits = format(v, '0%db' % width)
                require(bits.startswith(code[:width]) and len(code) <= width,
                        'code %s does not fill entry %d' % (code, idx))
    return sorted(out)


# --------------------------------------------------- multi-level trees
ROOT_WIDTH = 6
TREE_INVALID_VALUE = 1023  # value leaf of unassigned space (vlc_tables.h)


class Tree:
    """A multi-level lookup tree: level tables of 2^n entries indexed by the
    next n bits. Branch entries hold the width of the next table in bits
    16..31 and its distance in entries from the start of the current table in
    bits 0..15. Leaves are below 0x10000: value leaves hold the value in bits
    0..9 and the number of peeked bits that belong to the code in bits 10..15;
    item leaves hold an index into the tree's item list."""

    def __init__(self, name, leaf_kind):
        self.name = name
        self.leaf_kind = leaf_kind  # 'value' or 'item'
        self.entries = []
        self.items = []
        self.invalid_items = {}
        self.code_items = {}

    def build(self, codes, invalid):
        """codes: list of (bitstring, payload); payload is a value (value
        trees) or an item tuple without its bit count (item trees).
        invalid: payload of unassigned space, or None when the tree must be
        complete."""
        check_prefix_free(self.name, [c for c, _ in codes])
        self._table([(c, c, p) for c, p in codes], ROOT_WIDTH, invalid)
        require(len(self.entries) < 0x10000, '%s: tree too large' % self.name)

    def _leaf(self, code, payload, bits):
        if self.leaf_kind == 'value':
            require(0 <= payload < 1024, '%s: value %r does not fit 10 bits' % (self.name, payload))
            return payload | (bits << 10)
        if code not in self.code_items:
            self.items.append(tuple(payload) + (bits,))
            self.code_items[code] = len(self.items) - 1
        return self.code_items[code]

    def _invalid_leaf(self, invalid, width):
        if self.leaf_kind == 'value':
            return invalid | (width << 10)
        key = width
        if key not in self.invalid_items:
            self.items.append(tuple(invalid) + (width,))
            self.invalid_items[key] = len(self.items) - 1
        return self.invalid_items[key]

    def _table(self, codes, width, invalid):
        start = len(self.entries)
        self.entries.extend([None] * (1 << width))
        pending = []
        for idx in range(1 << width):
            prefix = format(idx, '0%db' % width)
            leaves = [(k, c, p) for k, c, p in codes if len(c) <= width and prefix.startswith(c)]
            deeper = [(k, c[width:], p) for k, c, p in codes if len(c) > width and c.startswith(prefix)]
            require(not (leaves and deeper), '%s: prefix conflict at %s' % (self.name, prefix))
            if leaves:
                require(len(leaves) == 1, '%s: two codes at %s' % (self.name, prefix))
                key, code, payload = leaves[0]
                self.entries[start + idx] = self._leaf(key, payload, len(code))
            elif deeper:
                pending.append((idx, deeper))
            else:
                require(invalid is not None, '%s: unassigned bits %s in a complete tree' %
                        (self.name, prefix))
                self.entries[start + idx] = self._invalid_leaf(invalid, width)
        for idx, deeper in pending:
            sub_width = min(6, max(len(c) for _, c, _ in deeper))
            distance = len(self.entries) - start
            require(distance < 0x10000, '%s: branch distance too large' % self.name)
            self.entries[start + idx] = (sub_width << 16) | distance
            self._table(deeper, sub_width, invalid)


# ------------------------------------------------------------- emitting
class Emitter:
    def __init__(self):
        self.lines = []

    def array(self, ctype, name, values, per_line=12, sized=True):
        size = '%d' % len(values) if sized else ''
        self.lines.append('extern const %s %s[%s] = {' % (ctype, name, size))
        for i in range(0, len(values), per_line):
            self.lines.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
        self.lines.append('};')

    def pairs(self, name, entries):
        self.lines.append('extern const vlc_pair %s[%d] = {' % (name, len(entries)))
        for i in range(0, len(entries), 6):
            self.lines.append('    ' + ', '.join('{%s, %d}' % e for e in entries[i:i + 6]) + ',')
        self.lines.append('};')

    def tree(self, tree, item_type=None):
        self.array('uint32_t', tree.name + '_indices', ['0x%xu' % e for e in tree.entries], 8, sized=False)
        self.lines.append('extern const int32_t %s_indices_size = %d;' % (tree.name, len(tree.entries)))
        if tree.leaf_kind == 'item':
            self.lines.append('extern const %s %s_items[] = {' % (item_type, tree.name))
            for i in range(0, len(tree.items), 4):
                self.lines.append('    ' + ', '.join('{%s}' % ', '.join(str(x) for x in it)
                                                     for it in tree.items[i:i + 4]) + ',')
            self.lines.append('};')
            self.lines.append('extern const int32_t %s_items_size = %d;' % (tree.name, len(tree.items)))
        self.lines.append('')


# ------------------------------------------------------- MPEG-4 tables
def mpeg4_tables(folder, out):
    # MCBPC of I pictures: 9 bits looked at; a first bit 1 is decoded without
    # the table, other codes index the table by their first six bits.
    _, rows = load(folder, 'mpeg4-mcbpc-intra.txt')
    codes = [(r[0], int(r[1]) | (int(r[2]) << 4)) for r in rows if r[1] != 'STUFFING']
    require(('1', 3) in codes, 'mcbpc intra: code 1 must be type 3, CBPC 0')
    check_prefix_free('mcbpc intra', [r[0] for r in rows])
    table = direct_table('MCBPCtabIntra', [c for c in codes if c[0][0] == '0'], 32,
                         lambda c: ranged_index(c, 9, 0, 255, 8, 0), len)
    require(table[0] == ('VLC_INVALID', 0), 'mcbpc intra: six leading zeros must be invalid')
    out.pairs('MCBPCtabIntra_data', table)

    # MCBPC of P and S pictures: 9 bits, the table covers a first bit 0.
    _, rows = load(folder, 'mpeg4-mcbpc-inter.txt')
    check_prefix_free('mcbpc inter', [r[0] for r in rows])
    codes = [(r[0], 'MCBPC_STUFFING' if r[1] == 'STUFFING' else int(r[1]) | (int(r[2]) << 4))
             for r in rows]
    require(('1', 0) in codes, 'mcbpc inter: code 1 must be type 0, CBPC 0')
    table = direct_table('MCBPCtabInter', [c for c in codes if c[0][0] == '0'], 256,
                         lambda c: ranged_index(c, 9, 0, 255, 1, 0), len)
    require(table[1] == ('MCBPC_STUFFING', 9) and table[0] == ('VLC_INVALID', 0),
            'mcbpc inter: stuffing at 1, invalid at 0')
    out.pairs('MCBPCtabInter_data', table)

    # CBPY: 6 bits; a first two bits 11 give 15 without the table.
    _, rows = load(folder, 'mpeg4-cbpy.txt')
    check_prefix_free('cbpy', [r[0] for r in rows])
    codes = [(r[0], int(r[1])) for r in rows]
    require(('11', 15) in codes, 'cbpy: code 11 must give 15')
    table = direct_table('CBPYtab', [c for c in codes if not c[0].startswith('11')], 48,
                         lambda c: ranged_index(c, 6, 0, 47, 1, 0), len)
    require(table[0][1] == 0 and table[1][1] == 0 and all(e[1] for e in table[2:]),
            'cbpy: exactly the look-ahead values below 2 are invalid')
    out.pairs('CBPYtab_data', table)

    # Motion vector codes: a first bit 1 is 0; otherwise the next 12 bits
    # index three tables. Lengths count the bits after the first one.
    _, rows = load(folder, 'mpeg4-mvd.txt')
    check_prefix_free('mvd', [r[0] for r in rows])
    codes = [(r[0], int(r[1])) for r in rows]
    require(('1', 0) in codes, 'mvd: code 1 must be 0')
    rest = [(c[1:], v) for c, v in codes if c[0] == '0']
    tail_length = len
    mv0 = direct_table('MVtab0', [c for c in rest if int(c[0].ljust(12, '0'), 2) >= 512], 14,
                       lambda c: ranged_index(c, 12, 512, 4095, 256, 2), tail_length)
    mv1 = direct_table('MVtab1', [c for c in rest if 128 <= int(c[0].ljust(12, '0'), 2) < 512], 96,
                       lambda c: ranged_index(c, 12, 128, 511, 4, 32), tail_length)
    require(all(e[1] for e in mv0 + mv1), 'mvd: every look-ahead value from 128 on starts a code')
    out.pairs('MVtab0_data', mv0)
    out.pairs('MVtab1_data', mv1)
    mv2 = direct_table('MVtab2', [c for c in rest if int(c[0].ljust(12, '0'), 2) < 128], 124,
                       lambda c: ranged_index(c, 12, 4, 127, 1, 4), tail_length)
    require(all(e[1] for e in mv2), 'mvd: every look-ahead value from 4 to 127 starts a code')
    out.pairs('MVtab2_data', mv2)

    # Coefficient codes: 12 bits looked at, three tables by range.
    for kind, fname, run_shift in (('B16', 'mpeg4-tcoef-intra.txt', 6), ('B17', 'mpeg4-tcoef-inter.txt', 4)):
        _, rows = load(folder, fname)
        check_prefix_free(fname, [r[0] for r in rows])
        codes = []
        for r in rows:
            if r[1] == 'ESC':
                codes.append((r[0], 'TCOEF_ESCAPE'))
            else:
                last, run, level = int(r[1]), int(r[2]), int(r[3])
                require(run < (1 << (12 - run_shift)) and level < (1 << run_shift), '%s: field overflow' % fname)
                codes.append((r[0], (last << 12) | (run << run_shift) | level))
        require(max(len(c) for c, _ in codes) <= 12, '%s: codes longer than 12 bits' % fname)
        ranges = ((1, 512, 4095, 32, 16, 112), (2, 128, 511, 4, 32, 96), (3, 8, 127, 1, 8, 120))
        for part, lo, hi, div, off, size in ranges:
            sel = [c for c in codes if lo <= int(c[0].ljust(12, '0'), 2) <= hi]
            table = direct_table('table%s_%d' % (kind, part), sel, size,
                                 lambda c, lo=lo, hi=hi, div=div, off=off: ranged_index(c, 12, lo, hi, div, off), len)
            require(all(e[1] for e in table), '%s: table %d has unassigned entries' % (fname, part))
            out.pairs('table%s_%d_data' % (kind, part), table)

    # LMAX / RMAX
    _, rows = load(folder, 'mpeg4-lmax-rmax.txt')
    for table in ('LMAX', 'RMAX'):
        values = [[[0] * 64 for _ in range(2)] for _ in range(2)]
        for r in rows:
            if r[0] != table:
                continue
            kind = 0 if r[1] == 'intra' else 1
            last, index, value = int(r[2]), int(r[3]), int(r[4])
            require(0 <= index < 64, 'lmax/rmax: index out of range')
            values[kind][last][index] = value
        out.lines.append('extern const int32_t mpeg4_%s[2][2][64] = {' % table.lower())
        for kind_values in values:
            out.lines.append('    {')
            for last_values in kind_values:
                out.lines.append('        {')
                for i in range(0, 64, 16):
                    out.lines.append('            ' + ', '.join(str(v) for v in last_values[i:i + 16]) + ',')
                out.lines.append('        },')
            out.lines.append('    },')
        out.lines.append('};')

    # scans and default matrices
    _, rows = load(folder, 'mpeg4-scans.txt')
    require([int(r[0]) for r in rows] == list(range(64)), 'scans: 64 rows in order')
    for col, name in ((1, 'zig_zag_scan_data'), (2, 'alternate_horizontal_scan_data'),
                      (3, 'alternate_vertical_scan_data')):
        values = [int(r[col]) for r in rows]
        require(sorted(values) == list(range(64)), 'scans: %s is no permutation' % name)
        out.array('int32_t', name, values, 16)
    _, rows = load(folder, 'mpeg4-default-matrices.txt')
    require([int(r[0]) for r in rows] == list(range(64)), 'matrices: 64 rows in order')
    out.array('int32_t', 'intra_quant_matrix_data', [int(r[1]) for r in rows], 16)
    out.array('int32_t', 'nonintra_quant_matrix_data', [int(r[2]) for r in rows], 16)

    # DC size codes, reversible coefficient codes and the sprite trajectory
    # length codes as trees (incomplete: unassigned space is marked invalid).
    for name, fname in (('dc_size_lum', 'mpeg4-dc-size-luma.txt'), ('dc_size_chrom', 'mpeg4-dc-size-chroma.txt'),
                        ('dmv_length', 'mpeg4-sprite-trajectory.txt')):
        _, rows = load(folder, fname)
        tree = Tree(name, 'value')
        tree.build([(r[0], int(r[1])) for r in rows], TREE_INVALID_VALUE)
        out.tree(tree)
    for name, fname in (('rvlc_intra', 'mpeg4-rvlc-intra.txt'), ('rvlc_inter', 'mpeg4-rvlc-inter.txt')):
        _, rows = load(folder, fname)
        codes = [(r[0], (0, -1, -1) if r[1] == 'ESC' else (int(r[1]), int(r[2]), int(r[3]))) for r in rows]
        tree = Tree(name, 'item')
        tree.build(codes, (-1, -1, -1))
        out.tree(tree, 'coef_item')


# ---------------------------------------------------- codec 311 tables
V311_ESCAPES = {'ESC_LEVEL': (0, 0, 0), 'ESC_RUN': (0, -1, 0), 'ESC_FIXED': (0, -1, -1)}


def v311_max_runs(folder, fname):
    """Largest run of the ordinary codes per last and level, at last * 64 +
    level; -1 where no code has that level. The codes marked "# extra" (set
    11 codes outside the standard's table) are not ordinary codes."""
    table = [-1] * 128
    with open(os.path.join(folder, fname)) as f:
        for line in f:
            if line.startswith('#') or '# extra' in line:
                continue
            tokens = line.split('#')[0].split()
            if not tokens or tokens[1] in V311_ESCAPES:
                continue
            last, run, level = int(tokens[1]), int(tokens[2]), int(tokens[3])
            require(0 < level < 64 and last in (0, 1), '%s: level or last out of range' % fname)
            table[last * 64 + level] = max(table[last * 64 + level], run)
    return table


def v311_tables(folder, out, header_text):
    for name, fname in (('cbp_intra', 'v311-cbp-intra.txt'), ('cbp_inter', 'v311-cbp-inter.txt')):
        _, rows = load(folder, fname)
        tree = Tree(name, 'value')
        tree.build([(r[0], int(r[1])) for r in rows], None)
        out.tree(tree)
    for name, fname in (('dc_lum0', 'v311-dc-lum0.txt'), ('dc_lum1', 'v311-dc-lum1.txt'),
                        ('dc_chrom0', 'v311-dc-chrom0.txt'), ('dc_chrom1', 'v311-dc-chrom1.txt')):
        _, rows = load(folder, fname)
        codes = []
        for r in rows:
            if r[1] == 'ESC':
                # the escape's 8 magnitude bits are part of the tree; values
                # below 119 have ordinary codes and decode as 0 here
                for m in range(256):
                    codes.append((r[0] + format(m, '08b'), m if m >= 119 else 0))
            else:
                codes.append((r[0], int(r[1])))
        tree = Tree(name, 'value')
        tree.build(codes, None)
        out.tree(tree)
    for name, fname in (('intra_0', 'v311-intra-0.txt'), ('intra_10', 'v311-intra-10.txt'),
                        ('intra_11', 'v311-intra-11.txt'), ('inter_0', 'v311-inter-0.txt'),
                        ('inter_10', 'v311-inter-10.txt'), ('inter_11', 'v311-inter-11.txt')):
        _, rows = load(folder, fname)
        codes = [(r[0], V311_ESCAPES[r[1]] if r[1] in V311_ESCAPES else (int(r[1]), int(r[2]), int(r[3])))
                 for r in rows]
        tree = Tree(name, 'item')
        tree.build(codes, None)
        out.tree(tree, 'coef_item')
        out.array('int16_t', name + '_max_runs', v311_max_runs(folder, fname), 16)
    for name, fname in (('mv_tree0', 'v311-mv0.txt'), ('mv_tree1', 'v311-mv1.txt')):
        _, rows = load(folder, fname)
        codes = [(r[0], (-128, 0) if r[1] == 'ESC' else (int(r[1]), int(r[2]))) for r in rows]
        tree = Tree(name, 'item')
        tree.build(codes, None)
        out.tree(tree, 'mv_item')

    _, rows = load(folder, 'v311-limits.txt')
    tables = {}
    for r in rows:
        tables.setdefault(r[0], {})[int(r[1])] = int(r[2])
    block = re.search(r'#define V311_LIMIT_TABLES\(X\)(.*?)\n\n', header_text, re.S)
    require(block is not None, 'vlc_tables.h: no V311_LIMIT_TABLES list')
    declared = re.findall(r'X\((\w+)\)', block.group(1))
    require(sorted(declared) == sorted(tables), 'vlc_tables.h lists other limit tables than v311-limits.txt: %s' %
            sorted(set(declared) ^ set(tables)))
    for name in declared:
        t = tables[name]
        require(sorted(t) == list(range(len(t))), '%s: indices not contiguous' % name)
        out.array('int16_t', name, [t[i] for i in range(len(t))], 16, sized=False)
        out.lines.append('extern const int32_t %s_size = %d;' % (name, len(t)))


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    folder, header, output = sys.argv[1:]
    with open(header) as f:
        header_text = f.read()
    out = Emitter()
    out.lines += ['// Generated by src/codec/tables/gen_tables.py from the code tables in',
                  '// src/codec/tables. Do not edit; edit the tables or the generator.',
                  '#include "codec/vlc_tables.h"', '']
    try:
        mpeg4_tables(folder, out)
        v311_tables(folder, out, header_text)
    except TableError as e:
        sys.stderr.write('gen_tables.py: %s\n' % e)
        return 1
    tmp = output + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(out.lines) + '\n')
    os.replace(tmp, output)
    return 0


if __name__ == '__main__':
    sys.exit(main())
