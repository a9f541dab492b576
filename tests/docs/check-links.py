#!/usr/bin/env python3
"""Every relative link of the README, the design pages in doc/ and the
decoder core's README must lead to a file of the tree, and a link with an
#anchor to a heading of the page it names.

    check-links.py [SOURCE_DIR] [FILE...]

Without files it reads README.md, doc/*.md and src/codec/README.md of
SOURCE_DIR (by default the tree this script lies in). Prints one line per
broken link and exits 1 when there is any.
"""

import os
import re
import sys

LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)')
REFERENCE = re.compile(r'^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+"[^"]*")?\s*$', re.MULTILINE)
HEADING = re.compile(r'^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$', re.MULTILINE)
FENCE = re.compile(r'^ {0,3}(```|~~~).*?^ {0,3}\1[^\n]*$', re.MULTILINE | re.DOTALL)
INLINE_CODE = re.compile(r'(`+)(?:(?!\1).)+?\1', re.DOTALL)


def blank(match):
    """Keeps a code span's line breaks, so line numbers stay right."""
    return re.sub(r'[^\n]', ' ', match.group(0))


def without_code(text):
    text = FENCE.sub(blank, text)
    lines = text.split('\n')
    # Indented code blocks: four spaces after a blank line, outside a list.
    in_block = False
    previous_blank = True
    for number, line in enumerate(lines):
        if line.startswith('    ') and (previous_blank or in_block) and not in_list(lines, number):
            in_block = True
            lines[number] = ' ' * len(line)
        elif line.strip():
            in_block = False
        previous_blank = not line.strip()
    return INLINE_CODE.sub(blank, '\n'.join(lines))


def in_list(lines, number):
    """True when the line continues a list item above it."""
    for line in reversed(lines[:number]):
        if not line.strip():
            continue
        if re.match(r'^\s*([-*+]|\d+[.)])\s', line):
            return True
        if not line.startswith(' '):
            return False
    return False


def anchor_of(heading):
    """The anchor a heading gets where the pages are shown (GitHub's rule)."""
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)
    text = text.replace('`', '').strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path, cache={}):
    if path not in cache:
        with open(path, encoding='utf-8') as source:
            text = FENCE.sub(blank, source.read())
        seen = {}
        found = set()
        for heading in HEADING.findall(text):
            anchor = anchor_of(heading)
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            found.add(anchor if count == 0 else '%s-%d' % (anchor, count))
        cache[path] = found
    return cache[path]


def targets(text):
    for match in LINK.finditer(text):
        yield match.start(), match.group(1)
    for match in REFERENCE.finditer(text):
        yield match.start(), match.group(1)


def check(path, root):
    with open(path, encoding='utf-8') as source:
        text = without_code(source.read())
    problems = []
    shown = os.path.relpath(path, root)
    for offset, target in targets(text):
        if not target or re.match(r'^[a-zA-Z][a-zA-Z0-9+.-]*:', target):
            continue  # web addresses and mail are not checked
        line = text.count('\n', 0, offset) + 1
        file_part, _, anchor = target.partition('#')
        file_part = file_part.split('?')[0]
        destination = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if file_part.startswith('/'):
            problems.append('%s:%d: %s: a link must be relative to the page' % (shown, line, target))
        elif not os.path.exists(destination):
            problems.append('%s:%d: %s: no such file' % (shown, line, target))
        elif not os.path.realpath(destination).startswith(os.path.realpath(root) + os.sep):
            problems.append('%s:%d: %s: leads out of the tree' % (shown, line, target))
        elif anchor and destination.endswith('.md') and anchor not in anchors(destination):
            problems.append('%s:%d: %s: %s has no heading "#%s"' %
                            (shown, line, target, os.path.relpath(destination, root), anchor))
    return problems


def default_files(root):
    files = [os.path.join(root, 'README.md'), os.path.join(root, 'src', 'codec', 'README.md')]
    doc = os.path.join(root, 'doc')
    if os.path.isdir(doc):
        files += sorted(os.path.join(doc, name) for name in os.listdir(doc) if name.endswith('.md'))
    return files


def main(arguments):
    root = os.path.abspath(arguments[0] if arguments else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    files = [os.path.abspath(name) for name in arguments[1:]] or default_files(root)
    problems = []
    for path in files:
        if not os.path.isfile(path):
            problems.append('%s: missing' % os.path.relpath(path, root))
            continue
        problems += check(path, root)
    for problem in problems:
        print(problem)
    if problems:
        print('%d broken link(s)' % len(problems))
        return 1
    print('every relative link of %d file(s) resolves' % len(files))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
