#!/usr/bin/env python3
"""Writes the initial inputs of the fuzz targets to the archives corpus/TARGET.tar, and keeps the others in them.

    seeds.py [FOLDER]    writes to the archives in FOLDER instead

These inputs have descriptive names; inputs added by a run of the fuzzer are named by their digests.
"""

import struct
import sys
import zlib

import archive

CORPUS = sys.argv[1] if len(sys.argv) > 1 else archive.CORPUS


def write(target, cases):
    path = archive.path_of(target, CORPUS)
    seeds = {name: content if isinstance(content, bytes) else content.encode() for name, content in cases.items()}
    archive.write(path, archive.read(path) | seeds)


def urls():
    write("url", {
        "blanks": "  HTTP://Site/a/b.zip  ", "port": "http://site:8080/f.bin", "empty-port": "http://site:/f.bin",
        "no-path": "http://site", "https": "https://site/f", "no-scheme": "site/f", "folder": "http://site/dir/",
        "query": "http://site/get.php?id=4/5", "query-at-the-end": "http://site/a.zip?x=1",
        "login": "ftp://bob:pw@site:2121/pub/a.zip", "anonymous": "ftp://site/pub/a.zip",
        "at-alone": "ftp://a@site/x", "at-first": "ftp://a@b:c/x", "ftp-port": "ftp://site:2121/x",
        "http-login": "http://user:secret@site/x", "huge-port": "http://s:99999999999/x",
        "negative-port": "http://s:-5/x", "half-port": "http://s:2.5/x", "line-end": "http://s/a\r\nDELE b",
        "nul": b"ftp://u\0:p\n@h/\x7f/x\0", "utf8": "http://h/\u00e4\u0416.zip", "location": "/a/b.zip",
        "slashes": "http:////a//b", "name": "a..b 'c", "long-name": "n" * 250,
    })


def headers():
    write("headers", {
        "redirect": "HTTP/1.1 302 Found\r\nLocation: http://b/c\r\n\r\n",
        "whole": "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nContent-Type: application/zip\r\n\r\nbody",
        "twice": "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 77\r\n\r\n",
        "no-blank": "HTTP/1.1 200 OK\r\nContent-Length:1234\r\nLocation:http://x/\r\nContent-Type:text/html\r\n\r\n",
        "no-line-end": "HTTP/1.1 200 OK\r\nContent-Length: 12", "short": "HTTP/1.1", "empty": "",
        "huge": "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "negative": "HTTP/1.1 -5 x\r\nContent-Length: -3000000000\r\n\r\n",
        "in-body": "HTTP/1.1 200 OK\r\n\r\n\0\1\2\r\nLOCATION: /x  \r\n",
        "line-feeds": "HTTP/1.1 200 OK\nContent-Length: 5\n\n", "fraction": "HTTP/1.1 206.5\r\nContent-Length: 2.5\r\n",
    })


def segments():
    part = "HTTP/1.1 206 Partial Content\r\nContent-Length: 9\r\n\r\n"
    start = lambda size, most, text: struct.pack("<HB", size, most) + text.encode()
    write("segments", {
        "whole": start(9, 0, part + "123456789"), "split": start(9, 0, part + "123\x0245\x026789"),
        "header-split": start(9, 0, part[:20] + "\x02" + part[20:] + "123456789"),
        "two-segments": start(10000, 1, part + "a" * 60 + "\x01" + part + "b\x02bb"),
        "status-200": start(20, 0, "HTTP/1.1 200 OK\r\n\r\n0123456789\x020123456789"),
        "http-1.0": start(20, 0, "HTTP/1.0 200 OK\r\n\r\n0123456789"),
        "error-page": start(20, 0, "HTTP/1.1 503 Busy\r\n\r\nsorry"),
        "header-in-body": start(40, 0, part + "12345\x02HTTP/1.1 206 Partial Content\r\n\r\n67890"),
        "no-header-end": start(20, 0, "http/1.1 206 PARTIAL content\x02abcdefghijkl"),
        "no-size": start(0, 0, part + "abc\x02def"), "surplus": start(5, 0, part + "123456789\x02more"),
        "bare-body": start(12, 0, "no header at all"), "one-byte": start(1, 0, part + "x"),
        "late-words": start(30, 0, "HTTP/1.1 404 x\r\n\r\nHTTP/1.1 200\x02more and more"),
        "silence": start(100, 0, ""),
    })


def ftp():
    probe = ("220 hello\r\n331 password\r\n230 in\r\n200 ok\r\n257 \"/home\" here\r\n227 ok (10,0,0,1,1,1)\r\n"
             "250 there\r\n213 %d\r\n200 ok\r\n350 go on\r\n")
    login = "220 hello\r\n\x02331 password\r\n\x02230 in\r\n\x02\x02\x02\x02\x02\x02227 ok (10,0,0,1,1,1)\r\n200 ok\r\n350 on\r\n"
    apart = lambda text: text.replace("\r\n", "\r\n\x02")
    write("ftp", {
        "small": probe % 9 + "\x01" + login + "150 comes\r\n\x01" + "123456789",
        "slow": apart(probe % 9) + "\x01" + apart(login) + "\x01" + "12345",
        "two": probe % 10000 + "\x01" + login + "\x01" + "z" * 300,
        "refused": probe % 200000 + "\x01220 x\r\n421 too many\r\n", "refused-later": probe % 9 + "\x01220 x\r\n331 x\r\n530 no\r\n",
        "no-rest": probe.replace("350 go on", "500 what") % 9 + "\x01220 x\r\n331\r\n500 what\r\n500 what\r\n",
        "no-file": "220 x\r\n331 x\r\n230 x\r\n257 \"/\"\r\n250 x\r\n550 no such file\r\n",
        "no-login": "220 x\r\n331 x\r\n530 no\r\n", "many-lines": "220-a\r\n220-b\r\n220 c\r\n331 x\r\n230-a\r\n230 b\r\n",
        "quotes": "220 x\r\n257 \"a\"b\"\r\n257 none\r\n257 \"/x\rDELE a\nDELE b\0\"\r\n250 x\r\n213 5\r\n350\r\n\x01220\r\n350",
        "half-lines": "220 x\r\n33\x021 x\r\n230\x02 x\r\n2", "passive": "227 (1,2,3,4,300,-5)\r\n227 (1,2)\r\n227 )x(\r\n227 (a,b,c,d,e,f,g)\r\n",
        "sizes": "220 x\r\n213 -5\r\n213 99999999999\r\n213  7\r\n213\r\n350 x\r\n", "asks-on": "220 x\r\n" + "331 x\r\n" * 60,
        "silent-data": probe % 9 + "\x01" + login, "dead-port": probe % 9 + "\x01220\r\n230\r\n" + "227 (10,0,0,1,0,0)\r\n" * 20,
    })


def record(segments=(), texts=(), flags=0, size=0, received=0):
    text = lambda t: struct.pack("<H", len(t)) + t.encode()
    texts = list(texts) + [""] * (12 - len(texts))
    flag = lambda n: struct.pack("<h", -1 if flags >> n & 1 else 0)
    out = struct.pack("<h", 0)
    if segments:
        out += struct.pack("<Hii", 1, len(segments), 0)
        for start, end, now, total, state in segments:
            out += struct.pack("<iiiii", start, end, now, total, end - start + 1 + total) + flag(0) + flag(0)
            out += struct.pack("<h", 0) + text("/t/a.zip001.tmp") + struct.pack("<hf", state, 12.5)
    else:
        out += struct.pack("<H", 0)
    out += struct.pack("<h", max(0, len(segments) - 1))
    out += text(texts[0]) + text(texts[1]) + text(texts[2]) + struct.pack("<i", 80)
    out += text(texts[3]) + text(texts[4]) + text("") + struct.pack("<h", 0) + text(texts[5]) + flag(1)
    out += struct.pack("<h", 0) + text("0") + text("1") + text("") + text(texts[6])
    out += struct.pack("<hh", 1, 0) + flag(2) + flag(3) + struct.pack("<Iiiff", 7, size, received, 1.5, 2.5)
    out += b"".join(flag(n) for n in (4, 5, 6, 7, 8)) + struct.pack("<f", 50.0)
    return out + text(texts[7]) + struct.pack("<hd", 0, 46000.25)


def lists():
    magic = struct.pack("<i", 99951)
    header = lambda count: magic + struct.pack("<h", count)
    blank = record()
    texts = ("a.zip", "/p/a.zip", "h.example", "u", "p", "/d/a.zip", "http://r/", "http://h.example/p/a.zip")
    plan = ((0, 0, 0, 0, 0), (0, 99, 20, 0, 2), (100, 199, 0, 0, 3))
    full = record(plan, texts, 0x1f1, 200, 20)
    write("list", {
        "empty": b"", "zeros": bytes(40), "magic-alone": magic, "no-records": header(0) + blank,
        "one": header(1) + blank + full, "two": header(2) + blank + full + record(texts=texts, flags=0x12),
        "cut": (header(1) + blank + full)[:150], "tail": header(0) + blank + b"what an older list left",
        "negative-count": header(-1) + blank, "many": header(32767) + blank, "foreign": b"PK\3\4 no list",
        "no-such-segments": header(1) + blank + record(plan[:1], texts), "float": header(1) + blank + full[:-20] + b"\xff" * 20,
        "huge-array": header(0) + struct.pack("<hHii", 0, 1, 0x7fffffff, 0) + bytes(80),
        "odd-flags": header(1) + blank + full.replace(b"\xff\xff", b"\1\0"),
    })


def zips():
    entry = lambda name, packed, normal: (b"PK\1\2" + bytes(16) + struct.pack("<IIHHH", packed, normal, len(name), 0, 0)
                                          + bytes(12) + name)
    directory = entry(b"a.txt", 10, 20) + entry(b"d/", 0, 0) + entry(b"d/b.bin", 7, 7)
    write("zip", {
        "two-blocks": bytes([3, 0, 100, 16]) + directory, "three-blocks": bytes([3, 0, 200, 255]) + directory * 3,
    })


def languages():
    write("language", {
        "told": "  12=Hello  \r\n13= Hello\r\n14=a=b\r\n// 12=x\r\n; 12=x\r\nno sign\r\nPause=Halt\r\n",
        "name": "LANG=Deutsch\r\n0=Byte\r\n1=KB\r\n", "mark": b"\xef\xbb\xbf1=a\n2=b", "no-end": "1024=last",
        "outside": "-1=x\n1025=y\n99999999999=z\n1023.5=half\n", "twice": "5=a\n5=b\n5=\n", "bytes": b"7=\xff\0\xfe\n\r\n8=\r\r\n",
    })


def settings():
    write("settings", {
        "told": "[Options]\nLanguage=english\nMaxSegments=8\nSaveAs=True\nProxyPort=3128\n\x01deutsch",
        "by-hand": "; mine\n[Other]\nLanguage=no\n[Options]\r\n  Language = HTM,HTML, ASP \r\nIgnoreString=\"a, \\\"b\\\"\"\nLast=end\x01 x ",
        "mark": b"\xef\xbb\xbf[Options]\r\nLanguage=a\r\n\x01\"half", "twice": "[Options]\nLanguage=a\n[More]\nLanguage=b\n[Options]\nLanguage=c\x01two\nlines\r",
        "dates": "[Options]\nScheduleDate=2026-02-01 09:30:00\nScheduleHour=12:00\nScheduleOption=1\n\x01\\n",
        "bad-date": "[Options]\nScheduleDate=soon\n", "bad-flag": "[Options]\nCheckClipboard=maybe\n\x01",
        "far-hour": "[Options]\nScheduleHour=0100-01-01 23:59:59\n", "last-hour": "[Options]\nScheduleHour=9999-12-31 23:59:59\n",
        "no-section": "Language=x", "empty": "", "open": "[Options]", "quoted": "[Options]\nLanguage=\"\\\\\\n\\r\\x\\\"\n\x01back\\slash",
        "folders": "[Options]\nDownloadFolder=/a b/\nTempFolder=\" \"\nMaxSegments=abc\nMaxSimulDownlads=2.5\nProxyPort=-1\n",
    })


def versions():
    write("version", {
        "newer": "HTTP/1.1 200 OK\r\nX: y\r\n\r\n5.3\r\nnew things\r\nmore", "equal": "\r\n\r\n5.2\r\n", "ten": "\r\n\r\n10",
        "no-body": "xxx5.5", "huge": "\r\n\r\n" + "9" * 60 + "\r\nn", "short": "ab", "empty": "", "fraction": "\r\n\r\n 5.2000004768\r\n",
        "negative": "\r\n\r\n-7.5\r\nnotes", "notes-alone": "\r\n\r\nabc\r\nd",
    })


def numbers():
    cases = ["0", "  42 ", "-7.5", "+.5", "2.5", "3.5", "12abc", "abc", "", "True", " false ", "32768", "-32769", "2147483648",
             "1" * 400, "0." + "0" * 330 + "1", "1,5", "1e5", "nan", "2026-02-28", "2024-02-29 23:59:59", "12:00", "24:00",
             "09:30 2026-02-01", "2026-02-01T09:30", "1.2.26", "01.02.2026 9:05", "2/1/2026 9:05 PM", "12:30 am", "0100-01-01",
             "9999-12-31 23:59:59", "\u0661\u0662.\u0660\u0663.\u0662\u0660\u0662\u0666"]
    write("numbers", {"n%02d" % i: case for i, case in enumerate(cases)})


def frames():
    frame = lambda text: struct.pack("<I", len(text)) + text.encode()
    good = frame('{"url":"http://a/b","referrer":"http://r/","cookie":"c=1"}')
    at = lambda piece, *content: bytes([piece]) + b"".join(content)
    write("frames", {
        "one": at(0, good), "two": at(0, good, frame('{"url":" FTP://h/x "}')), "pieces": at(1, good), "threes": at(3, good, good),
        "cut-head": at(0, b"\5\0"), "cut-body": at(2, good[:20]), "empty-frame": at(0, bytes(4)),
        "too-long": at(0, b"\1\0\x10\0x"), "longest": at(0, b"\0\0\x10\0x"), "no-object": at(0, frame("[1,2]"), frame("7"), frame("")),
        "wrong-types": at(7, frame('{"url":5}'), frame('{"url":null,"cookie":[]}')), "nul": at(0, frame('{"url":"http://a\\u0000b/"}')),
        "other-scheme": at(0, frame('{"url":"file:///etc"}')), "surrogates": at(0, frame('{"url":"http://\\ud800/\\udc00"}')),
        "deep": at(0, frame("[" * 600)), "none": b"",
        "begun": at(0, frame('{"command":"take-over","url":"https://a/b","userAgent":"B/1","size":123456789012,"type":"a/b"}')),
        "list": at(0, frame('{"command":"list"}'), frame('{"command":"pause","id":"1-2-3"}')),
        "quiet": at(0, frame('{"command":"add","url":"sftp://a/b","quiet":true}')),
        "bad-size": at(0, frame('{"command":"take-over","url":"http://a/b","size":1.5}')),
    })


def tgas():
    def head(kind, bits, width=2, height=2, descriptor=0x20, identity=0, palette=(0, 0, 0, 0)):
        has, first, count, depth = palette
        return struct.pack("<BBBHHBHHHHBB", identity, has, kind, first, count, depth, 0, 0, width, height, bits, descriptor)

    colours = bytes((0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255))
    at = lambda cut, *content: struct.pack("<H", cut) + b"".join(content)
    write("tga", {
        "colour-24": at(24, head(2, 24), colours), "colour-32": at(60, head(2, 32), bytes(range(16))),
        "colour-16": at(20, head(2, 16), bytes((0, 0x7c, 0xe0, 3, 0x1f, 0, 0xff, 0x7f))), "grey": at(20, head(3, 8), b"\0\x40\x80\xff"),
        "upside-down": at(25, head(2, 24, descriptor=0), colours), "mirrored": at(25, head(2, 24, descriptor=0x30), colours),
        "packed": at(26, head(10, 24, 4, 2), b"\x82", colours[:3], b"\1", colours[3:9], b"\x83", colours[9:]),
        "packed-grey": at(21, head(11, 8, 3, 3), b"\x84\x11\3abcd"), "identity": at(30, head(2, 24, identity=5), b"about", colours),
        "palette": at(33, head(1, 8, palette=(1, 0, 4, 24)), colours, bytes((0, 1, 2, 3))),
        "palette-later": at(33, head(1, 8, palette=(1, 2, 4, 24)), colours, bytes((0, 2, 5, 9))),
        "packed-palette": at(34, head(9, 8, palette=(1, 0, 4, 16)), bytes(8), b"\x81\1\1\2\3"), "short": at(9, head(2, 24)[:9]),
        "huge": at(0, head(2, 24, 65535, 65535)), "no-pixels": at(0, head(2, 24, 0, 2)), "unused-palette": at(40, head(2, 24, palette=(1, 0, 2, 24)), bytes(6), colours),
    })


def previews():
    head = lambda message, width=0, height=0: struct.pack("<III", message, width, height)
    pixels = bytes(range(24))
    at = lambda piece, *content: bytes([piece]) + b"".join(content)
    write("preview", {
        "rendered": at(0, head(1)), "frame": at(200, head(2, 3, 2), pixels, head(1)), "bytes": at(0, head(2, 3, 2), pixels, head(3)),
        "two-frames": at(14, head(2, 1, 1), pixels[:4], head(2, 2, 1), pixels[:8], head(3)), "too-wide": at(9, head(2, 33, 1), bytes(200)),
        "too-high": at(9, head(2, 1, 4096)), "no-size": at(9, head(2, 0, 5)), "cut": at(5, head(2, 3, 2), pixels[:20]),
        "unknown": at(5, head(7)), "cut-head": at(5, head(1)[:7]), "large": at(100, head(2, 16, 8), bytes(512), head(1)),
    })


def web_addresses():
    write("webaddress", {
        "parts": "  HTTPS://bob:p%40w@Site.Example:8443/a/../b c.zip?x=1#part  ", "bare": "https://site", "query": "ftps://s?a=b#c",
        "idn": "https://B\u00dccher.example/\u00e9", "fullwidth": "https://a\uff0fb/f", "ipv6": "sftp://u@[2001:DB8::1%25eth0]:22/f",
        "ipv4-in-6": "https://[::ffff:1.2.3.4]/", "two-ats": "ftp://bob:p@ss@s/f", "encoded": "https://s%2eexample/%zz%2f%",
        "control": "https://s/a\nb", "ftp-control": "ftp://s/a%0d%0aDELE", "port": "https://s:65536/", "empty-port": "https://s:/f",
        "nul": b"https://s\0/f", "not-utf8": b"https://\xff/f", "relative": "https://a/b/c?d\1../e?f#g",
        "scheme-relative": "http://a/b\1//c:81/d", "less-safe": "https://a/b\1http://a/b", "other": "https://a/b\1file:///etc",
        "safer": "http://a:8080/b\1HTTPS://u:p@a/b", "query-alone": "https://a/b/c?d\1?e", "fragment-alone": "https://a/b?c\1#d",
        "no-password": "https://u:@s/f", "backslash": "https://a\\@b/c",
    })


def replies():
    at = lambda choice, status, head, path="a.zip": bytes([choice, status]) + (head + "\n\n" + path).encode()
    part = "Content-Range: bytes %s\n"
    write("reply", {
        "first": at(0, 0, part % "0-199/200" + 'Content-Length: 200\nETag: "a"'), "first-short": at(0, 0, part % "0-99/200"),
        "later": at(1, 0, part % "50-199/200" + 'ETag: "a"'), "later-to": at(9, 0, part % "50-99/*"),
        "elsewhere": at(1, 0, part % "49-199/200"), "node": at(1, 0, part % "50-199/200" + 'ETag: "b"'),
        "resumed": at(2, 0, part % "50-199/200" + 'ETag: "a"'), "weak": at(130, 0, part % "50-199/200" + 'ETag: W/"a"'),
        "dates": at(66, 0, part % "50-199/200" + "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\nDate: Sun Nov  6 08:52:37 1994"),
        "multipart": at(1, 0, "Content-Type: multipart/byteranges; boundary=x"), "unknown-total": at(0, 0, part % "0-9/*"),
        "whole": at(0, 1, "Content-Length: 200"), "whole-later": at(1, 1, "Content-Length: 200"), "chunked": at(0, 1, "Transfer-Encoding: chunked"),
        "whole-resumed": at(18, 1, 'Content-Length: 200\nETag: "a"'), "two-lengths": at(0, 1, "Content-Length: 5\nContent-Length: 6"),
        "gzip": at(0, 1, "Content-Encoding: gzip"), "own-gzip": at(0, 1, "Content-Encoding: gzip", "a.gz"),
        "coded": at(0, 1, "Transfer-Encoding: gzip, chunked"), "empty": at(0, 2, part % "*/0"), "held": at(34, 2, part % "*/50"),
        "redirect": at(0, 3, "Location: /x"), "busy": at(0, 4, "Retry-After: 120"),
        "busy-date": at(0, 4, "Retry-After: Sunday, 06-Nov-94 08:50:37 GMT\nDate: Sun, 06 Nov 1994 08:49:37 GMT"),
        "name": at(0, 1, 'Content-Disposition: attachment; filename="a\\"b.zip"; filename*=UTF-8\'\'%e2%82%ac.zip'),
        "bidi": at(0, 1, 'Content-Disposition: attachment; filename="a\u202efdp.exe"'), "path": at(0, 1, "", "..%2f..%2fcon.txt?x"),
        "type": at(0, 1, "Content-Type: text/html; charset=utf-8", ""), "long": at(0, 1, "Content-Type: video/mp4", "\u20ac" * 100),
        "none": b"",
    })


def journals():
    entry = " url=https://u@site/f added=40e5f94000000000 id=%d state=%s"
    full = (entry % (7, "active") + " path=/home/u/a%20b.zip part=/home/u/a%20b.zip.part partid=2049:99 total=8589934592 etag=%22a%22 weak=1"
            " modified=Sun,%2006%20Nov%201994%2008:49:37%20GMT settled=1 mtime=5 held=0-100,200-8589934592 cookies=1 quiet=1")
    lines = lambda *fields: b"\1" + "".join(line + "\n" for line in fields).encode()
    write("journal", {
        "one": lines(entry % (1, "paused")), "full": lines(full), "two": lines(full, entry % (7, "gone")),
        "several": lines(entry % (1, "paused"), " url=https://site/g added=0000000000000000 id=2", full), "next": lines(" next=99", full),
        "renaming": lines(entry % (3, "renaming") + " path=/a renamed=1:2:3:4 replaces=1:2:3:4"), "old": lines(full + " oldpart=/b.part oldpartid=1:2"),
        "later-version": lines(full + " colour=red%20 more="), "unknown-state": lines(entry % (1, "dreaming")),
        "password": lines(" url=ftp://u:secret@s/f added=0000000000000000"), "relative": lines(full + " path=a/b"),
        "beyond": lines(full + " total=5"), "overlap": lines(entry % (1, "paused") + " held=0-10,5-20"), "torn": lines(full) + b"0011223",
        "schedule": lines(full + " startat=40e5f94000000000 place=3 referrer=https://u:p@page/ reason=a%0Ab"),
        "bad-sum": b"\0" + b"00000000" + full.encode() + b"\n", "zeros": b"\0" + bytes(64) + b"\n", "empty": b"",
        "most": lines(entry % (2 ** 64 - 1, "paused"), entry % (2 ** 64 - 2, "paused")),
    })


def selections():
    head = " archive=big%%20a.zip folder=/home/u/my%%20files existing=%d total=5000000000 etag=%%22a%%22 weak=1 modified=Sun,%%2006 settled=1 mtime=5 entries=%d"
    file = " path=docs/100%%25.txt raw=docs/%%FF%%00 at=%d:%d reach=%d method=8 flags=2049 time=24576 date=23180 crc=deadbeef packed=900 size=6000000000 aes=%%02%%00AE modified=%s mode=493"
    folder = " path=empty raw=empty/ at=0:0 reach=0 crc=00000000 isfolder=1"
    lines = lambda *fields: b"\1" + "".join(line + "\n" for line in fields).encode()
    one = file % (10, 20, 30, "7")
    write("selection", {
        "one": lines(head % (0, 1), one), "full": lines(head % (2, 3), folder, one, file % (30, 40, 40, "before:4")),
        "unpacked-before": lines(head % (1, 2), file % (0, 0, 0, "7"), one), "empty-later": lines(head % (1, 2), one, file % (20, 20, 20, "7")),
        "overlap": lines(head % (0, 2), one, file % (15, 40, 40, "7")), "beyond": lines(head % (0, 1), file % (0, 9, 5000000001, "7")),
        "backwards": lines(head % (0, 1), file % (9, 0, 9, "7")), "up": lines(head % (0, 1), one.replace("docs/", "../")),
        "twice": lines(head % (0, 1), one + " path=b"), "relative": lines((head % (0, 1)).replace("=/home", "=home"), one),
        "unknown": lines(head % (0, 1), one + " colour=red"), "promise": lines(head % (0, 2 ** 64 - 1), one), "rule": lines(head % (3, 1), one),
        "torn": lines(head % (0, 1), one)[:-9], "bad-sum": b"\0" + b"00000000" + one.encode() + b"\n", "none": lines(head % (0, 0)), "empty": b"",
    })


def metalinks():
    document = lambda inside: '<?xml version="1.0"?><metalink xmlns="urn:ietf:params:xml:ns:metalink">%s</metalink>' % inside
    file = lambda inside, name="a.iso": document('<file name="%s">%s</file>' % (name, inside))
    url = '<url priority="%d" location="de">https://m%d.example/a.iso</url>'
    sha = '<hash type="sha-256">' + "0a" * 32 + "</hash>"
    pieces = '<pieces type="sha-1" length="100"><hash>%s</hash><hash>%s</hash></pieces>' % ("1b" * 20, "2C" * 20)
    bomb = "".join('<!ENTITY e%d "&e%d;&e%d;">' % (i, i - 1, i - 1) for i in range(1, 30))
    write("metalink", {
        "whole": file("<size>150</size>" + sha + pieces + url % (2, 2) + url % (1, 1)), "two-files": document(2 * ('<file name="b">' + url % (1, 1) + "</file>")),
        "folders": file(url % (1, 1) + url % (3, 3), "../../a/b.iso"), "no-url": file(sha), "doctype": "<!DOCTYPE metalink>" + file(url % (1, 1)),
        "bomb": '<!DOCTYPE m [<!ENTITY e0 "x">' + bomb + "]>" + file("<url>&e29;</url>"), "deep": "<a>" * 60, "empty": b"", "none": document(""),
        "negative": file("<size>-5</size>" + url % (-1, 1)), "entities": file("<url>http&#x3a;//m/a?b&amp;c</url>", "a&#10;&lt;b"),
        "other-namespace": file(url % (1, 1)).replace("urn:ietf", "urn:x"), "latin": file(url % (1, 1), "\u00e4").replace('"1.0"', '"1.0" encoding="ISO-8859-1"').encode("latin-1"),
        "utf16": file(url % (1, 1)).encode("utf-16"), "schemes": file("<url>file:///etc/passwd</url><url>ftp://u:p@s/f</url><url>sftp://s/f</url>"),
        "cdata": file("<url><![CDATA[https://m/a]]></url><!-- x -->"), "bad-utf8": file(url % (1, 1)).encode().replace(b"a.iso", b"\xff", 1),
        "twice": file(2 * (url % (1, 1))), "torn": file(url % (1, 1))[:-20], "pieces-short": file("<size>250</size>" + pieces + url % (1, 1)),
    })


def links():
    duplicate = "<https://m%d.example/a>; rel=duplicate; pri=%d"
    write("link", {
        "one": duplicate % (1, 1), "several": ", ".join(duplicate % (i, 9 - i) for i in range(9)), "lines": "\n".join(duplicate % (i, i) for i in range(5)),
        "geo": "</b>; rel=\"x duplicate\"; geo=DE; pref", "quotes": '<http://m/a,b;c>; title="a\\"; rel=x"; REL=Duplicate', "other": "</n>; rel=next",
        "anchor": '</b>; anchor="/c"; rel=duplicate', "self": "<a.bin?x=1>; rel=duplicate", "open": '<https://m/a>; rel="duplicate', "schemes": "<file:///a>; rel=duplicate, <ftp://s/f>; rel=duplicate",
        "empty": b"", "commas": ",,<//m/a>;rel=duplicate,,", "password": "<https://u:p@m/a>; rel=duplicate; pri=99999999999",
    })


def netrcs():
    at = lambda choice, text: bytes([choice]) + text.encode()
    entry = "machine site login bob password secret\n"
    write("netrc", {
        "one": at(0, entry), "user": at(2, "machine site login al password x\n" + entry), "default": at(4, "default login anonymous password a@b"),
        "not-default": at(0, "default login anonymous password a@b"), "other": at(1, entry + "machine Other.Example\n\tlogin u\n\tpassword p"),
        "quoted": at(0, 'machine "site" login "a \\"b" password "x\\ny"'), "comment": at(0, "# x\nmachine site # y\nlogin bob"), "macro": at(0, "macdef init\nmachine site login no\n\n" + entry),
        "account": at(0, "machine site account machine login bob"), "cut": at(0, "machine site login"), "control": at(0, "machine site login a\x01b password c"), "empty": b"",
        "login-first": at(0, "login x machine site password p"), "nameless": at(0, "machine site password p machine site login q"),
    })


def no_proxies():
    write("noproxy", {
        "name": "example.com\1www.example.com", "end": "ample\1example", "star": "*\1h", "list": "a, b\tc,d\1c", "port": "h:443,h:80\1h", "other-port": "h:80\1h:81",
        "dot": ".example\1a.example.", "wild": "*.example\1a.example", "ipv4": "127.0.0.1\1127.0.0.1", "ipv4-end": "0.1\1127.0.0.1", "ipv6": "[::1]:443, ::1\1[::1]", "open": "[::1\1[::1]",
        "case": "EXAMPLE\1a.example", "empty": "\1h", "commas": ",, ,\1h", "colon": ":\1h",
    })


def digests():
    sha = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="
    write("digests", {
        "repr": "sha-256=:%s:" % sha, "digest": "SHA-256=%s,md5=1B2M2Y8AsgTpgAmY7PhCfg==" % sha, "both": "sha-256=:%s:, md5=:1B2M2Y8AsgTpgAmY7PhCfg==:" % sha,
        "twice": "sha-256=:%s:, sha-256=:%s:" % (sha, sha.replace("n", "m")), "differ": "sha-256=%s,SHA-256=%s" % (sha, sha.replace("n", "m")), "parameters": 'sha-256=:%s:;a;b="c\\"";d=1, x=(1)' % sha,
        "short": "sha-256=:AAAA:", "open": "sha-256=:" + sha, "no-padding": "sha-256=:%s:" % sha.rstrip("="), "sha": "sha=2jmj7l5rSw0yVb/vlWAYkK/YBwk=", "empty": b"", "blanks": " sha-256 = %s " % sha, "unknown": "crc32c=:AAAAAA==:, sha-512=1",
    })


def sums():
    sha, md5 = "9f" * 32, "AB" * 16
    write("sums", {
        "gnu": "%s  a file.iso\n" % sha, "binary": "%s *a file.iso\n" % sha, "bsd": "SHA256 (a file.iso) = %s\n" % sha, "openssl": "SHA2-256(a file.iso)= %s\n" % sha, "strongest": "%s  a file.iso\n%s  a file.iso\n" % (md5, sha),
        "differ": "%s  a file.iso\n%s  a file.iso\n" % (sha, sha.replace("9", "8")), "folder": "%s  ./a file.iso\n%s  x/a file.iso" % (sha, md5), "escaped": "\\%s  a\\nb\n\\%s  a file.iso" % (sha, md5),
        "other": "%s  b.iso\n%s  a file.iso" % (sha, md5), "crlf": "%s  a file.iso\r\n" % sha, "mark": b"\xef\xbb\xbf" + ("%s  a file.iso" % sha).encode(), "alone": sha, "empty": b"", "short": "9f  a file.iso", "signed": "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA512\n\n%s  a file.iso\n-----BEGIN" % sha,
        "weaker-later": "%s  a file.iso\n%s  a file.iso" % (sha, md5), "b-alone": "%s  b.iso" % sha,
    })


def url_lists():
    write("urls", {
        "lines": "https://a/b\nftp://c/d\n", "crlf": "https://a/b\r\nhttp://c/d\r\n", "cr": "https://a/b\rhttps://c/d", "mirrors": "https://a/b\thttps://c/b\n  out=x\n", "comments": "# https://a/b\n\n  https://c/d  \n", "empty-line": "https://a/b\n\nhttps://c/d",
        "words": "hello\n://x\n1:/y\nmailto:x\n", "mark": b"\xef\xbb\xbfhttps://a/b", "nul": b"https://a/b\n\0https://c/d", "empty": b"", "not-utf8": b"https://\xff\n", "spaces": "https://a/b c\n\v\fx+y-z.1://a", "html": '<a href="https://a/b">', "same": "https://a/b\nhttps://a/b", "cut": "https://a/b\t",
    })


def cookies():
    row = lambda *fields: "\t".join(fields) + "\n"
    own = row("dl.site.example", "FALSE", "/", "FALSE", "0", "a", "1")
    url = "https://dl.site.example/d/f.zip\1"
    write("cookies", {
        "own": url + own, "domain": url + row(".site.example", "TRUE", "/d", "TRUE", "2000000000", "b", "x=y z"),
        "other": url + row("bank.example", "FALSE", "/", "FALSE", "0", "c", "2") + own, "above": url + row(".example", "TRUE", "/", "FALSE", "0", "d", "3"),
        "http-only": url + "# Netscape HTTP Cookie File\n#HttpOnly_" + own, "ended": url + row("dl.site.example", "FALSE", "/", "FALSE", "1", "e", "4"),
        "clear": "http://dl.site.example/\1" + row("dl.site.example", "FALSE", "/", "TRUE", "0", "f", "5") + own,
        "numeric": "http://127.0.0.1/\1" + row("127.0.0.1", "TRUE", "/", "FALSE", "0.5", "g", "6"), "twice": url + own + own.replace("/", "/d"),
        "crlf": url + own.replace("\n", "\r\n"), "injection": url + own.replace("1\n", "1\rX: y; z=1\n"), "few": url + "dl.site.example\tFALSE\n",
        "bank": "https://bank.example/\1" + row("bank.example", "FALSE", "/", "FALSE", "0", "c", "2"), "empty": url,
    })


def archives():
    def entry(name, data=b"data", extra=b"", flags=0, made=0x31e, mode=0o100644, size=None, at=None, method=0):
        return name, data, extra, flags, made, mode, size, at, method

    def packed(entries, comment=b"", zip64=False, after=b"", padding=b"", count=None):
        body, directory = b"", b""
        for name, data, extra, flags, made, mode, size, at, method in entries:
            fields = (flags, method, 0x6000, 0x5a8c, zlib.crc32(data), len(data), len(data) if size is None else size)
            offset = len(body) if at is None else at
            body += b"PK\3\4" + struct.pack("<HHHHHIIIHH", 20, *fields, len(name), 0) + name + data
            directory += (b"PK\1\2" + struct.pack("<HHHHHHIIIHHHHHII", made, 20, *fields, len(name), len(extra), 0, 0, 0,
                                                  mode << 16, offset) + name + extra)
        body += padding
        count = len(entries) if count is None else count
        ends = b""
        if zip64:
            ends = (b"PK\6\6" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, count, count, len(directory), len(body))
                    + b"PK\6\7" + struct.pack("<IQI", 0, len(body) + len(directory), 1))
        ends += b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, count, count, len(directory), len(body), len(comment)) + comment
        return body + directory + ends + after

    plain = lambda content: b"\0" + content
    two = [entry(b"a.txt"), entry(b"docs/b.txt", b"more " * 9)]
    aes = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, 8)
    large = struct.pack("<HHQQ", 1, 16, 5 << 30, 4)
    write("archive", {
        "two": plain(packed(two)), "preceded": b"\1" + packed(two), "comment": plain(packed(two, b"PK\5\6 is no end")),
        "zip64": plain(packed(two, zip64=True)), "preceded-zip64": b"\1" + packed(two, zip64=True),
        "followed": plain(packed(two, after=b"zeros" + bytes(100))), "padded": plain(packed(two, padding=bytes(3000))),
        "large": plain(packed([entry(b"l", extra=large, size=0xffffffff)])), "none": plain(packed([])),
        "overlap": plain(packed(two + [entry(b"c", at=0)])), "outside": plain(packed(two + [entry(b"c", at=0xfffffff0)])),
        "link": plain(packed([entry(b"l", b"/etc/passwd", mode=0o120777)])), "folder": plain(packed([entry(b"d/", b"", mode=0o40755)] + two)),
        "encrypted": plain(packed([entry(b"e", b"x" * 20, flags=1)])), "aes": plain(packed([entry(b"e", b"x" * 40, aes, 1, method=99)])),
        "names": plain(packed([entry(n, made=0x14) for n in (b"../a", b"/b", b"C:\\c", b"d\\..\\e", b"\x84.txt", b"f\0g", b"h" * 300)])),
        "utf8": plain(packed([entry("\u00e4.txt".encode(), flags=0x800), entry("\u0416".encode())])), "lies": plain(packed(two, count=3)),
        "set-id": plain(packed([entry(b"s", mode=0o106755)])), "twice": plain(packed(two) + packed(two)), "cut": plain(packed(two)[:-5]),
        "empty": plain(b""),
    })


if __name__ == "__main__":
    for seeds in (urls, headers, segments, ftp, lists, zips, languages, settings, versions, numbers, frames, tgas, previews,
                  web_addresses, replies, journals, selections, metalinks, links, netrcs, no_proxies, digests, sums, url_lists, cookies,
                  archives):
        seeds()
