#!/usr/bin/env python3
"""Prints the text of an HTML page read from standard input, as a reader shows it: the body
only, a line break for each <br> and paragraph end, no tags, character references decoded."""
import html
import re
import sys

page = sys.stdin.buffer.read().decode("utf-8", "replace")
body = page.find("<body")
if body >= 0:
    page = page[page.find(">", body) + 1 :]
page = re.sub(r"(?i)<br\s*/?>|</p>|</div>|</tr>|</td>|</li>|</h[1-6]>", "\n", page)
page = re.sub(r"(?s)<[^>]*>", "", page)
sys.stdout.write(html.unescape(page))
