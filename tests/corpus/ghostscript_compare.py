"""Compares ruduzu's load of a PostScript or EPS file with Ghostscript's own render of it, and
tallies the results per producer. Shared by the corpus scripts of this folder.

A file is checked at each resolution asked for: Ghostscript renders it first (-dEPSCrop for
EPSF, the first page of a document otherwise, both with the anti-aliasing ruduzu asks for);
a file Ghostscript fails on is listed and not counted. Then `ruduzu load` must succeed, its
size must equal Ghostscript's, the mean absolute grey difference must be at most 1, and
`ruduzu info` must give the size the load gave.

Text that reaches no "%!" line (Ghostscript runs any text) is PostScript to ruduzu only when
the file's name says so and its first bytes are text that calls showpage (without_start says
which); ruduzu must refuse any other as not recognised, and it is listed, not counted."""

import argparse
import concurrent.futures
import gzip
import json
import os
import re
import shutil
import subprocess
import tempfile

from PIL import Image, ImageChops, ImageStat

# Mean absolute grey difference allowed (0..255): anti-aliased edges may sit half a pixel
# apart, and renderers round image samples differently.
MAX_MEAN_DIFFERENCE = 1.0
GHOSTSCRIPT_SECONDS = 120
UNIVERSAL_EXIT = b"\x1b%-12345X"
# A file with no "%!" line is taken for PostScript by these names and what its first bytes
# hold.
POSTSCRIPT_NAMES = (".ps", ".eps", ".epsf", ".epsi")
PROGRAM_WINDOW = 64 * 1024


class GhostscriptFailed(Exception):
    pass


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def postscript_text(data):
    """The bytes an interpreter reads as PostScript: gzip inflated, and what comes before the
    first line an interpreter takes (a byte-order mark, a printer job header, blank lines)
    passed over."""
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:3] == b"\xef\xbb\xbf":
        data = data[3:]
    while True:
        stripped = data.lstrip(b"\r\n \t")
        if stripped.startswith(UNIVERSAL_EXIT):
            stripped = stripped[len(UNIVERSAL_EXIT):]
        if stripped[:4].upper() == b"@PJL":
            data = stripped.split(b"\n", 1)[1] if b"\n" in stripped else b""
            continue
        return stripped


def is_epsf(data):
    """EPSF on the first line that an interpreter takes, or a binary EPS file."""
    if data[:4] == b"\xc5\xd0\xd3\xc6":
        return True
    first = postscript_text(data).split(b"\n", 1)[0]
    return first.startswith(b"%!") and b"EPSF" in first


PAPERS = {"a3": (842, 1191), "a4": (595, 842), "a5": (420, 595), "legal": (612, 1008),
          "letter": (612, 792)}


def dsc_value(data, keyword):
    """A DSC comment's value: the header's first, or the last in the file for "(atend)"."""
    found = re.findall(rb"^%%" + keyword + rb":[ \t]*([^\r\n]*)", data, re.M)
    if not found:
        return None
    if found[0].startswith(b"(atend)"):
        found = [v for v in found if not v.startswith(b"(atend)")]
        return found[-1] if found else None
    return found[0]


def medium(data, source):
    """The page, in points, that a document names by DSC comments alone: its %%DocumentMedia
    (the one %%PageMedia names) or the paper %%DocumentPaperSizes names."""
    if source == "document-paper-sizes":
        return PAPERS[dsc_value(data, b"DocumentPaperSizes").split()[0].decode().lower()]
    media = re.findall(rb"^%%(?:DocumentMedia:|\+)[ \t]*(\S+)[ \t]+([\d.]+)[ \t]+([\d.]+)",
                       data, re.M)
    named = dsc_value(data, b"PageMedia")
    chosen = next((m for m in media if named and m[0] == named.strip()), media[0])
    return float(chosen[1]), float(chosen[2])


def reference(path, folder, dpi, source, tag=""):
    """Ghostscript's own render, made grey as ours is: the first page of a document whose page
    comes from its /PageSize or the paper (Ghostscript takes the page it sets), on the medium
    its DSC comments name when its code sets none; -dEPSCrop for EPSF, and for a page at a
    box, a copy of the file whose first line says EPSF and whose only box comments give that
    box (the page's box, or the boxes the file gives, "(atend)" too). Compressed input is
    rendered from its inflated text, which is what Ghostscript is given by hand."""
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path) + tag
    binary = data[:4] == b"\xc5\xd0\xd3\xc6"
    if not binary and data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
        path = os.path.join(folder, name + ".inflated")
        with open(path, "wb") as f:
            f.write(data)
    target = os.path.join(folder, "%s.%s.ref.ppm" % (name, dpi))
    args = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r" + dpi,
            "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFirstPage=1", "-dLastPage=1",
            "-sOutputFile=" + target]
    if source in ("document-media", "document-paper-sizes") and b"/PageSize" not in data:
        width, height = medium(data, source)
        args += ["-dFIXEDMEDIA", "-dDEVICEWIDTHPOINTS=%g" % width,
                 "-dDEVICEHEIGHTPOINTS=%g" % height]
    if source in ("bounding-box", "page-bounding-box") and not binary:
        text = postscript_text(data)
        body = text.split(b"\n", 1)[1] if b"\n" in text else b""
        # Only the header's box counts (a document's own %%HiResBoundingBox would win over
        # its page's box).
        body = re.sub(rb"(?m)^%%(HiRes)?BoundingBox:[^\r\n]*", b"%", body)
        header = b"%!PS-Adobe-3.0 EPSF-3.0\n"
        if source == "page-bounding-box":
            header += b"%%BoundingBox: " + dsc_value(data, b"PageBoundingBox") + b"\n"
        else:
            for keyword in (b"BoundingBox", b"HiResBoundingBox"):
                if dsc_value(data, keyword) is not None:
                    header += b"%%" + keyword + b": " + dsc_value(data, keyword) + b"\n"
        path = os.path.join(folder, name + ".epsf")
        with open(path, "wb") as f:
            f.write(header + body)
        data = header
    if is_epsf(data):
        args.append("-dEPSCrop")
    try:
        gs = subprocess.run(args + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=GHOSTSCRIPT_SECONDS)
    except subprocess.TimeoutExpired:
        raise GhostscriptFailed("Ghostscript ran past %d s" % GHOSTSCRIPT_SECONDS)
    error = (gs.stdout + gs.stderr).decode(errors="replace")
    if gs.returncode != 0:
        line = next((l for l in error.splitlines() if "Error" in l), error.strip()[:80])
        raise GhostscriptFailed("Ghostscript fails: " + line.strip())
    if not os.path.exists(target) or os.path.getsize(target) == 0:
        raise GhostscriptFailed("Ghostscript renders no page")
    return Image.open(target).convert("L")


def check_at(path, ruduzu, folder, dpi, result, options=()):
    """One resolution: False with result["why"] set when the file fails there (or when
    Ghostscript fails on it, with result["gsRenders"] False)."""
    tag = "".join(options)
    info = subprocess.run([ruduzu, "info", "--json", "--resolution", dpi, *options, path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    fields = json.loads(info.stdout.decode() or "{}")
    result["road"] = fields.get("road", "")
    result["pageSource"] = fields.get("pageSource", "")
    try:
        theirs = reference(path, folder, dpi, result["pageSource"], tag)
    except GhostscriptFailed as e:
        result["gsRenders"] = False
        result["why"] = str(e)
        return False
    result["gsRenders"] = True
    result["reference"] = "%dx%d" % theirs.size
    output = os.path.join(folder, "%s%s.%s.png" % (os.path.basename(path), tag, dpi))
    load = subprocess.run([ruduzu, "load", "--resolution", dpi, *options, path, "-o", output],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if load.returncode != 0:
        result["loads"] = False
        result["why"] = "load failed: " + load.stderr.decode().strip()
        return False
    ours = Image.open(output).convert("L")
    result["size"] = "%dx%d" % ours.size
    if (fields.get("width"), fields.get("height")) != ours.size:
        result["infoEqual"] = False
        result["why"] = "info says %sx%s at %s dpi" % (fields.get("width"), fields.get("height"),
                                                      dpi)
    if ours.size != theirs.size:
        result["sizeEqual"] = False
        result["why"] = "size differs from Ghostscript's at %s dpi" % dpi
        return False
    difference = ImageStat.Stat(ImageChops.difference(ours, theirs)).mean[0]
    result["difference"] = round(max(difference, result.get("difference", 0.0)), 3)
    if difference > MAX_MEAN_DIFFERENCE:
        result["why"] = "mean grey difference %.3f at %s dpi" % (difference, dpi)
        return False
    return result["infoEqual"]


def piped_equal(path, ruduzu, folder, result):
    """The file through standard input: info's size and the load's pixels those of the file's
    own load at 72 dpi (check_at's output)."""
    name = os.path.basename(path)
    output = os.path.join(folder, name + ".piped.png")
    with open(path, "rb") as f:
        info = subprocess.run([ruduzu, "info", "--json", "-"], stdin=f, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    with open(path, "rb") as f:
        load = subprocess.run([ruduzu, "load", "-", "-o", output], stdin=f,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if load.returncode != 0:
        result["why"] = "load - failed: " + load.stderr.decode().strip()
        return False
    piped = Image.open(output)
    fields = json.loads(info.stdout.decode() or "{}")
    if (fields.get("width"), fields.get("height")) != piped.size:
        result["why"] = "info - says %sx%s" % (fields.get("width"), fields.get("height"))
        return False
    if piped.tobytes() != Image.open(os.path.join(folder, name + ".72.png")).tobytes():
        result["why"] = "load - differs from the file's load"
        return False
    return True


def without_start(path, head):
    """Why a file with no "%!" start is no PostScript to ruduzu, or None when it is: its name
    ends as PostScript's do, and its first PROGRAM_WINDOW bytes are text (no control byte but
    tab, line ends and form feed) holding the word showpage outside comments and strings,
    and no line that begins "%!"."""
    window = head[:PROGRAM_WINDOW]
    if not path.lower().endswith(POSTSCRIPT_NAMES):
        return "not a PostScript name"
    if re.search(rb"[\x00-\x08\x0b\x0e-\x1f\x7f]", window):
        return "not text"
    if re.search(rb"(?m)^[ \t\f]*%!", window):
        return "a %! line further down"
    code = re.sub(rb"\((?:[^()\\]|\\.)*\)|%[^\r\n]*", b" ", window)
    if len(head) > PROGRAM_WINDOW:
        code += b"x"  # a word cut where the window ends may go on
    if not re.search(rb"(?<![^\s()<>\[\]{}])showpage(?![^\s()<>\[\]{}/%])", code):
        return "no showpage in its first %d bytes" % PROGRAM_WINDOW
    return None


def refused(path, ruduzu, folder, result, why):
    """Text with no "%!" start that is no PostScript to ruduzu (why says for what): True when
    ruduzu refuses it as not recognised. Whether Ghostscript renders a page of it is said."""
    result["startless"] = True
    output = os.path.join(folder, os.path.basename(path) + ".png")
    load = subprocess.run([ruduzu, "load", path, "-o", output], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    words = load.stderr.decode(errors="replace").strip()
    try:
        reference(path, folder, "72", "paper", ".startless")
        ghostscript = "Ghostscript renders a page"
    except GhostscriptFailed as e:
        ghostscript = str(e)
    result["why"] = "no %%! start and %s, refused (%s): %s" % (
        why, ghostscript, words.split(": ", 2)[-1])
    return load.returncode == 1 and "STATUS_NOT_RECOGNISED" in words


def check(producer, path, ruduzu, folder, resolutions=("72", "150"), options=(), piped=False):
    """Checks one file at each resolution (dots per inch, as text), with the tool's options
    given; when piped, through standard input too."""
    result = {"producer": producer, "file": os.path.basename(path), "ok": False,
              "gsRenders": True, "loads": True, "sizeEqual": True, "infoEqual": True}
    with open(path, "rb") as f:
        head = f.read(1 << 20)
    try:
        startless = head[:4] != b"\xc5\xd0\xd3\xc6" and not postscript_text(head).startswith(
            (b"%!", b"%%!"))
    except (OSError, EOFError, gzip.BadGzipFile):
        startless = False
    why = without_start(path, head) if startless else None
    if why:
        result["ok"] = refused(path, ruduzu, folder, result, why)
        return result
    for dpi in resolutions:
        if not check_at(path, ruduzu, folder, dpi, result, options):
            return result
    if piped and not options and "72" in resolutions and not piped_equal(path, ruduzu, folder,
                                                                         result):
        return result
    result["ok"] = True
    return result


def check_all(corpus, ruduzu, folder, jobs, resolutions=None, piped=()):
    """Checks every (producer, path) or (producer, path, options) of the corpus, jobs at a
    time, in corpus order; at the resolutions that `resolutions` gives a producer, else at 72
    and 150 dpi; the files of the producers in `piped` through standard input too."""
    resolutions = resolutions or {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(lambda c: check(c[0], c[1], ruduzu, folder,
                                             resolutions.get(c[0], ("72", "150")),
                                             tuple(c[2]) if len(c) > 2 else (),
                                             c[0] in piped), corpus))


def report(results):
    """Prints one line per file and the table per producer; True when every file that
    Ghostscript renders passes."""
    for r in results:
        state = "FAIL" if not r["ok"] and r["gsRenders"] else (
            "no-start" if r.get("startless") else "ok" if r["ok"] else "gs-fails")
        print("%-8s %-44s %-13s %-17s %-10s %-10s %6s %s" % (
            state, r["file"], r.get("road", ""), r.get("pageSource", ""), r.get("size", ""),
            r.get("reference", ""), r.get("difference", ""), r.get("why", "")))
    print()
    producers = {}
    for r in results:
        tally = producers.setdefault(r["producer"], [0, 0, 0, 0, 0, 0.0])
        tally[0] += 1
        if not r["gsRenders"] or r.get("startless"):
            continue
        tally[1] += 1
        tally[2] += r["loads"]
        tally[3] += r["loads"] and r["sizeEqual"]
        tally[4] += r["loads"] and r["infoEqual"]
        tally[5] = max(tally[5], r.get("difference", 0.0))
    print("| producer | files | gs renders | ours loads | size equal | worst mean diff "
          "| info==load |")
    print("|---|---|---|---|---|---|---|")
    total = [0, 0, 0, 0, 0, 0.0]
    for name, tally in producers.items():
        print("| %s | %d | %d | %d | %d | %.3f | %d |" % (name, *tally[:4], tally[5], tally[4]))
        total = [a + b for a, b in zip(total[:5], tally[:5])] + [max(total[5], tally[5])]
    print("| all | %d | %d | %d | %d | %.3f | %d |" % (*total[:4], total[5], total[4]))
    for title, listed in (
            ("Ghostscript fails on (listed, not counted):",
             [r for r in results if not r["gsRenders"]]),
            ("No \"%!\" start, nor a name and a showpage that say PostScript, so no "
             "PostScript to ruduzu (listed, not counted):",
             [r for r in results if r.get("startless")])):
        if listed:
            print("\n" + title)
        for r in listed:
            print("  %s (%s): %s" % (r["file"], r["producer"], r["why"]))
    return all(r["ok"] for r in results if r["gsRenders"])


def run_corpus(make_corpus, missing, resolutions=None, piped=lambda corpus: ()):
    """A corpus script's whole run: its options (--ruduzu, --jobs, --keep), 77 when
    something it needs is missing (the names given), the corpus made in a folder of its own
    and checked, and the report; the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--ruduzu", required=True)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--keep", help="make the corpus in this folder and keep it")
    options = parser.parse_args()
    if missing:
        print("not installed (scripts/setup.sh test): " + ", ".join(missing))
        return 77
    folder = options.keep or tempfile.mkdtemp(prefix="ruduzu-corpus-")
    os.makedirs(folder, exist_ok=True)
    try:
        try:
            corpus = make_corpus(folder)
        except FileNotFoundError as e:
            print("not installed (scripts/setup.sh test): the files of " + str(e))
            return 77
        except subprocess.CalledProcessError as e:
            print("a producer failed: %s\n%s" % (" ".join(e.cmd), e.stderr.decode()[-2000:]))
            return 1
        results = check_all(corpus, options.ruduzu, folder, options.jobs, resolutions,
                            piped(corpus))
    finally:
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    return 0 if report(results) else 1
