#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harnesses: tests/fuzz/corpus/<harness>/seed-*.

Every seed is made here from nothing but this script (and, for the program seeds with icons, our
own icon tool). Inputs that fuzz runs found faults with are kept beside the seeds under other
names (crash-*) and are never touched by this script.

Usage: make_corpus.py [--iconmod <built iconmod program>]
"""

import argparse
import io
import json
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(harness, name, data):
    folder = os.path.join(CORPUS, harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# ---- ZIP archives (the stub) ----

def zip_bytes(items):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for item in items:
            info = zipfile.ZipInfo(item[0], date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = item[2] if len(item) > 2 else zipfile.ZIP_STORED
            info.create_system = 3
            info.external_attr = (item[3] if len(item) > 3 else 0o100644) << 16
            archive.writestr(info, item[1])
    return buffer.getvalue()


def zip_seeds():
    write("zip", "empty.zip", zip_bytes([]))
    write("zip", "stored.zip", zip_bytes([("readme.txt", b"hello, player\n")]))
    write("zip", "deflated.zip", zip_bytes([
        ("chapters/", b"", zipfile.ZIP_STORED, 0o040755),
        ("chapters/one.txt", b"chapter one " * 40, zipfile.ZIP_DEFLATED),
        ("Player.exe", b"MZ" + bytes(60), zipfile.ZIP_DEFLATED),
    ]))
    write("zip", "names.zip", zip_bytes([
        ("../up.txt", b"x"),
        ("/abs.txt", b"y"),
        ("a\\b\\c.txt", b"z"),
        ("CON", b"w"),
        ("link", b"/etc/passwd", zipfile.ZIP_STORED, 0o120777),
    ]))
    # An archive behind a program, offsets counted from the start of the file ("zip -A").
    inner = zip_bytes([("data.bin", bytes(range(256)), zipfile.ZIP_DEFLATED)])
    prefix = b"\x7fELF" + bytes(124)
    write("zip", "behind-program.zip", prefix + shift_zip(inner, len(prefix)))


def shift_zip(data, shift):
    """Moves every offset of an archive by `shift` bytes, as "zip -A" does."""
    data = bytearray(data)
    end = data.rfind(b"PK\x05\x06")
    count, size, start = struct.unpack_from("<HII", data, end + 10)
    pos = start
    for _ in range(count):
        (local,) = struct.unpack_from("<I", data, pos + 42)
        struct.pack_into("<I", data, pos + 42, local + shift)
        n, e, c = struct.unpack_from("<HHH", data, pos + 28)
        pos += 46 + n + e + c
    struct.pack_into("<I", data, end + 16, start + shift)
    return bytes(data)


# ---- Project settings ----

DECLARATION = '<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>'


def config_seeds():
    def doc(settings):
        return DECLARATION + "<DRELLQRN><Default>" + settings + "</Default></DRELLQRN>"

    write("config", "small.xml", doc("<OEM>Firma</OEM><Projectname>Handbuch</Projectname>"))
    write("config", "values.xml", doc(
        "<OEM>Firma</OEM><Projectname>Handbuch</Projectname><Productname>Produkt</Productname>"
        "<IsVideoProject>true</IsVideoProject><PlayerSizeType>2</PlayerSizeType>"
        "<PlayerWidth>800</PlayerWidth><PlayerHeight>600</PlayerHeight><AllowPrint>false</AllowPrint>"
        "<Languages>de;en</Languages><DefaultLanguage>de</DefaultLanguage>"
        "<ExtractExePath>AbCdEf0123456789xyz</ExtractExePath>"
        "<PDFOpenPassword>geheim</PDFOpenPassword><SnapShotTool>0.5</SnapShotTool>"
        "<GeneratorMajorVersion>5</GeneratorMajorVersion><GeneratorMinorVersion>1</GeneratorMinorVersion>"
        "<LastModifyDate>2012-05-04 13:07:09.250</LastModifyDate>"
        "<CreationDate>2012-05-04T13:07:09</CreationDate>"
        "<VideoEncryptionKey>key</VideoEncryptionKey><HelpLink>https://help.invalid/x</HelpLink>"))
    write("config", "latin1.xml", (doc("<OEM>M\xfcller &amp; S\xf6hne</OEM><BasePath>C:\\Daten</BasePath>"))
          .encode("latin-1"))
    write("config", "bad-value.xml", doc("<GeneratorMajorVersion>abc</GeneratorMajorVersion>"))


# ---- Video lists ----

def videolist_seeds():
    def doc(names):
        return (DECLARATION + "<VideoFiles>" +
                "".join("<File><Filename>%s</Filename></File>" % n for n in names) + "</VideoFiles>")

    write("videolist", "list.xml", doc(["clips\\intro.mp4", "start.avi"]))
    write("videolist", "missing.xml", doc(["gone\\clip.wmv", "", "Clips\\INTRO.mp4"]))
    write("videolist", "unsafe.xml", doc(["..\\outside.mp4", "\\\\server\\share\\x.mp4", "c:\\x.mp4"]))


# ---- Registry hives ----

def registry_seeds():
    def hive(keys):
        return json.dumps({"format": "corvantis-registry", "version": 1, "keys": keys}, indent="\t") + "\n"

    write("registry", "hive.json", hive([
        {"path": "", "values": []},
        {"path": "Software", "values": []},
        {"path": "Software\\Corvantis", "values": [
            {"name": "", "type": "REG_SZ", "data": "default"},
            {"name": "Language", "type": "REG_SZ", "data": "de"},
            {"name": "Count", "type": "REG_DWORD", "data": 7},
            {"name": "Window", "type": "REG_BINARY", "data": "000000000000f03f"},
        ]},
        {"path": "Software\\Corvantis\\Log", "values": [
            {"name": "Raw", "type": "REG_SZ", "hex": "4361669e"},
        ]},
    ]))
    write("registry", "orphan.json", hive([
        {"path": "FuzzCheck\\Deep", "values": [{"name": "Written", "type": "REG_DWORD", "data": 2}]},
        {"path": "SOFTWARE\\x", "values": []},
        {"path": "\\software\\X\\", "values": [{"name": "v", "type": "REG_SZ", "data": "\u00e9"}]},
    ]))
    write("registry", "damaged.json", '{"format": "corvantis-registry", "version": 1, "keys": [{"path": 5}]}')


# ---- Icons and programs (the icon tool) ----

def bitmap_image(width, height, bits=32):
    row = (width * bits + 31) // 32 * 4
    mask_row = (width + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = bytes(4 * (1 << bits)) if bits <= 8 else b""
    return header + palette + bytes([0x40]) * (row * height) + bytes(mask_row * height)


def png_image(width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + b"\x80\x20\x20\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def icon_file(images):
    """images: (width, height, bits, data)"""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for w, h, bits, data in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(image[3] for image in images)


def icon_seeds():
    write("icon", "bitmap.ico", icon_file([(16, 16, 32, bitmap_image(16, 16))]))
    write("icon", "two.ico", icon_file([(1, 1, 32, bitmap_image(1, 1)), (4, 4, 8, bitmap_image(4, 4, 8))]))
    write("icon", "png.ico", icon_file([(256, 256, 32, png_image(2, 2))]))


def pe_file(plus):
    """A small program of our own: one code section with a return, no resources."""
    file_align, section_align = 0x200, 0x1000
    optional_size = 240 if plus else 224
    pe = 0x40
    headers = bytearray(0x200)
    headers[0:2] = b"MZ"
    struct.pack_into("<I", headers, 0x3C, pe)
    headers[pe:pe + 4] = b"PE\0\0"
    machine = 0x8664 if plus else 0x14C
    characteristics = 0x0022 if plus else 0x0102
    struct.pack_into("<HHIIIHH", headers, pe + 4, machine, 1, 0, 0, 0, optional_size, characteristics)
    o = pe + 24
    code_rva, image_size = section_align, 2 * section_align
    if plus:
        struct.pack_into("<HBBIIIII", headers, o, 0x20B, 2, 30, file_align, 0, 0, code_rva, code_rva)
        struct.pack_into("<Q", headers, o + 24, 0x140000000)
        rest = o + 32
    else:
        struct.pack_into("<HBBIIIIII", headers, o, 0x10B, 2, 30, file_align, 0, 0, code_rva, code_rva, 0)
        struct.pack_into("<I", headers, o + 28, 0x400000)
        rest = o + 32
    struct.pack_into("<IIHHHHHHIIIIHH", headers, rest, section_align, file_align, 4, 0, 0, 0, 5, 2, 0,
                     image_size, 0x200, 0, 2, 0x8160 if plus else 0)
    sizes = rest + 40
    if plus:
        struct.pack_into("<QQQQII", headers, sizes, 0x200000, 0x1000, 0x100000, 0x1000, 0, 16)
        directories = sizes + 40
    else:
        struct.pack_into("<IIIIII", headers, sizes, 0x200000, 0x1000, 0x100000, 0x1000, 0, 16)
        directories = sizes + 24
    assert directories + 16 * 8 == o + optional_size
    table = o + optional_size
    struct.pack_into("<8sIIIIIIHHI", headers, table, b".text", 1, code_rva, file_align, 0x200, 0, 0, 0, 0,
                     0x60000020)
    code = bytearray(file_align)
    code[0] = 0xC3
    return bytes(headers) + bytes(code)


def pe_seeds(iconmod):
    for plus in (False, True):
        name = "plain64.exe" if plus else "plain32.exe"
        program = pe_file(plus)
        write("pe", name, program)
        if not iconmod:
            continue
        with tempfile.TemporaryDirectory() as tmp:
            exe = os.path.join(tmp, name)
            ico = os.path.join(tmp, "main.ico")
            with open(exe, "wb") as f:
                f.write(program)
            with open(ico, "wb") as f:
                f.write(icon_file([(16, 16, 32, bitmap_image(16, 16)), (1, 1, 32, bitmap_image(1, 1))]))
            subprocess.run([iconmod, exe, "/ADD", "MAINICON", "/ICON", ico], check=True)
            with open(exe, "rb") as f:
                write("pe", "icon-" + name, f.read())


# ---- Media containers (yarvcrypt) ----

KEY = b"corvantis-fuzz"  # the key of fuzz_media.cpp


def media_file(plain, iterations=1000, chunk=4096, oem=b"Firma", codec=b"", link=b"", flags=1,
               protection=0, encrypt=True):
    import hashlib
    salt = bytes(range(16))
    prefix = bytes(range(100, 107))
    texts = b"".join(struct.pack("<H", len(t)) + t for t in (oem, codec, link))
    size = 56 + len(texts)
    header = (b"YARVMDIA" + struct.pack("<HBBIII", 1, 1, 1, size, iterations, chunk) + bytes([flags, 0, 0, 0]) +
              struct.pack("<i", protection) + salt + prefix + b"\0" + texts)
    assert len(header) == size
    if not encrypt:
        return header
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    key = hashlib.pbkdf2_hmac("sha256", KEY, salt, iterations, 32)
    aes = AESGCM(key)
    blocks = [plain[i:i + chunk] for i in range(0, len(plain), chunk)] or [b""]
    if len(plain) and len(plain) % chunk == 0:
        blocks.append(b"")
    out = header
    for i, block in enumerate(blocks):
        iv = prefix + struct.pack(">I", i) + (b"\1" if i == len(blocks) - 1 else b"\0")
        out += aes.encrypt(iv, block, header)
    return out


def media_seeds():
    write("media", "small.yarv", media_file(b"RIFF....AVI LIST" * 8))
    write("media", "empty.yarv", media_file(b"", oem=b"", codec=b"codec", link=b"https://codec.invalid/"))
    write("media", "two-chunks.yarv", media_file(bytes(range(256)) * 20, flags=0, protection=-3))
    write("media", "header-only.yarv", media_file(b"", iterations=600000, chunk=1 << 20, encrypt=False))
    write("media", "plain.mp4", b"\0\0\0\x18ftypmp42\0\0\0\0mp42isom")


# ---- Text tables (the text table compiler) ----

def texttable_seeds():
    write("texttable", "texts.texts",
          "# Texts of a program\n"
          "1 en = Open\n1 de = \u00d6ffnen\n"
          "2 en = First line\n  | second line\n2 de = Erste Zeile\n  |zweite Zeile\r\n"
          "\n1999 en = back\\slash \"quoted\"\n")
    write("texttable", "errors.texts", "2000 en = too high\nx de = no id\n3 EN = upper\n4 en = a\n4 en = again\n"
          "5 en = \xff\n")


# ---- PDF documents (securing) ----

def pdf_file(objects, trailer, version="1.7", xref="table", update=None, packed=None):
    """objects: (number, body bytes) in file order; xref "table" or "stream" (then the objects
    in `packed`, number: (object stream, index), lie in object streams). `update`: objects of an
    incremental update with a classic table."""
    packed = packed or {}
    out = bytearray(b"%PDF-" + version.encode() + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    start = len(out)
    size = max(offsets) + 1
    if xref == "table":
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for n in range(1, size):
            out += b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 00000 f \n"
        out += b"trailer\n<< /Size %d " % size + trailer + b" >>\n"
    else:
        size = max(list(offsets) + list(packed)) + 1
        rows = b"\x00\x00\x00\xff"
        for n in range(1, size + 1):
            if n in packed:
                rows += b"\x02" + struct.pack(">H", packed[n][0]) + bytes([packed[n][1]])
            elif n in offsets or n == size:
                rows += b"\x01" + struct.pack(">H", offsets.get(n, start)) + b"\x00"
            else:
                rows += b"\x00\x00\x00\x00"
        data = zlib.compress(rows)
        out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 2 1] /Filter /FlateDecode /Length %d " %
                (size, size + 1, len(data)) + trailer + b" >>\nstream\n" + data + b"\nendstream\nendobj\n")
        offsets[size] = start
    out += b"startxref\n%d\n%%%%EOF\n" % start
    if update:
        previous = start
        for number, body in update:
            offsets[number] = len(out)
            out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        start = len(out)
        out += b"xref\n"
        for number, _ in update:
            out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
        out += b"trailer\n<< /Size %d /Prev %d " % (max(offsets) + 1, previous) + trailer + b" >>\n"
        out += b"startxref\n%d\n%%%%EOF\n" % start
    return bytes(out)


def pdf_stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf_seeds():
    content = b"BT /F1 24 Tf 72 700 Td (Seed text) Tj ET"
    basic = [
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
            b"/Contents 5 0 R >>"),
        (4, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
        (5, pdf_stream(b"", content)),
    ]
    write("pdfsecuring", "basic.pdf", pdf_file(basic, b"/Root 1 0 R"))
    scalars = [
        (1, b"<< /Type /Catalog /Pages 2 0 R /Lang 7 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 6 0 R >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 0 R 792] /Rotate 9 0 R "
            b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>"),
        (4, b"<< /Type /Font /Subtype /Type1 /BaseFont 10 0 R >>"),
        (5, b"<< /Length 11 0 R >>\nstream\n" + content + b"\nendstream"),
        (6, b"1"), (7, b"(en)"), (8, b"612.0"), (9, b"90"), (10, b"/Courier"), (11, b"%d" % len(content)),
    ]
    write("pdfsecuring", "indirect-scalars.pdf", pdf_file(scalars, b"/Root 1 0 R /Info 12 0 R"))
    members = b"4 0 6 55 "
    body = members + b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n".ljust(55) + \
        b"<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /Contents (one) >>"
    packed = zlib.compress(body)
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> " \
        b"/Contents 5 0 R /Annots [6 0 R] >>"
    stream_objects = basic[:2] + [(3, page), (5, basic[4][1]),
        (7, b"<< /Type /ObjStm /N 2 /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (len(members), len(packed))
         + packed + b"\nendstream")]
    data = pdf_file(stream_objects, b"/Root 1 0 R", version="1.5", xref="stream",
                    packed={4: (7, 0), 6: (7, 1)}, update=[(6, b"<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /Contents (two) >>")])
    write("pdfsecuring", "object-stream-updated.pdf", data)


# ---- Records of the stub ----

def stubrecord_seeds():
    write("stubrecord", "two.record", b"yarvstub record 1\n0000a1b2 120 120 1700000000 9 Start.exe\n"
          b"ffffffff 0 0 0 15 docs/with space\n")
    write("stubrecord", "odd-name.record", b"yarvstub record 1\n00000001 1 2 3 6 a\nb c\n\n")
    write("stubrecord", "header-only.record", b"yarvstub record 1\n")
    write("stubrecord", "broken.record", b"yarvstub record 1\n0000000g 1 2 3 1 a\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--iconmod", help="built icon tool, for program seeds with an icon")
    args = parser.parse_args()
    zip_seeds()
    config_seeds()
    videolist_seeds()
    registry_seeds()
    icon_seeds()
    pe_seeds(args.iconmod)
    media_seeds()
    texttable_seeds()
    pdf_seeds()
    stubrecord_seeds()


if __name__ == "__main__":
    main()
