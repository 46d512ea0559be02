#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target under fuzz/corpus/<target>/.

URL seeds come from the web-platform-tests data in tests/data/wpt (a spread of cases, with
and without a base); router, asset and scope seeds are written out here. Run it again only to
change the seeds; the fuzz runs work on copies and never add to the committed corpus.
"""

import json
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
WPT = ROOT / "tests" / "data" / "wpt"
CORPUS = ROOT / "fuzz" / "corpus"


def spread(items, count):
    """Every n-th item, so the seeds cover the whole file rather than its start."""
    step = max(1, len(items) // count)
    return items[::step][:count]


def url_parse_seeds():
    cases = [c for c in json.loads((WPT / "urltestdata.json").read_text()) if isinstance(c, dict)]
    seeds = []
    for case in spread(cases, 40):
        text = case["input"].encode("utf-8")
        if case["base"] is None:
            seeds.append(b"\x00" + text)
        else:
            seeds.append(b"\x01" + case["base"].encode("utf-8") + b"\x00" + text)
    idna = [c for c in json.loads((WPT / "IdnaTestV2.json").read_text()) if isinstance(c, dict)]
    for case in spread(idna, 10):
        seeds.append(b"\x00https://" + case["input"].encode("utf-8") + b"/x")
    return seeds


def form_seeds():
    cases = json.loads((WPT / "urlencoded-parser-data.json").read_text())
    seeds = [c["input"].encode("utf-8") for c in cases]
    seeds += [b"token=a%2Eb+c&token=second", b"a=%FF%FE&%C3=%A9", b"&&=&a==b&%%zz=%4"]
    return seeds


def router_seeds():
    # Switch byte, then one URL per line.
    links = [
        b"solvarinde://auth/done?token=abc123",
        b"solvarinde://auth/done?token=a.b+c~%C3%A9",
        b"solvarinde://auth/done?x=1&&token=first&token=second",
        b"solvarinde://auth/done?%74oken=escaped",
        b"solvarinde://auth/done?TOKEN=caps",
        b"solvarinde://auth/done?token",
        b"solvarinde://auth/done?token=",
        b"solvarinde://auth/done#token=fragment",
        b"solvarinde://auth/done?token=" + b"x" * 256,
        b"solvarinde://auth/done?token=" + b"%C3%A9" * 129,
        b"solvarinde://auth/done/?token=slash",
        b"solvarinde://other/done?token=t",
        b"solvarinde:auth/done?token=t",
        b"SOLVARINDE://auth/done?token=t",
        b"https://meet.solvarinde.com/?token=t",
        b"solvarinde://auth/done?token=%00%FF%0A",
    ]
    seeds = [bytes([switches]) + link for switches in (0, 16) for link in links]
    seeds += [bytes([switches]) + b"solvarinde://auth/done?token=t" for switches in (1, 2, 4, 8, 14)]
    seeds.append(b"\x00" + b"\n".join(links))
    return seeds


def asset_seeds():
    return [b"", b"/", b"/index.html", b"/about", b"/about/", b"/docs/", b"/docs",
            b"/a%20b.txt", b"/caf%C3%A9", b"/about?x=1#top", b"/%zz", b"/about%",
            b"/x/y/z.css", b"//about", b"/%2Fabout", b"/../index.html", b"/%41.txt",
            b"/%2541.txt", b"/no/such/thing", b"/about//"]


def open_scope_seeds():
    return [b"https://example.com/", b"http://a/", b"mailto:someone@example.com",
            b"tel:+15551234", b"tel:5551234", b"https://", b"https://x", b"https://-x.com",
            b"HTTPS://example.com", b"ftp://example.com", b"javascript:alert(1)",
            b"file:///etc/passwd", b"https://\xc3\xa9xample.com", b"https://a\nb",
            b" https://example.com", b"mailto:\xe4\xbd\xa0\xe5\xa5\xbd",
            b"https://_/" + b"a" * 64, b"http://x\x00y"]


def write(target, seeds):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for number, seed in enumerate(seeds):
        (folder / f"seed-{number:03d}").write_bytes(seed)


def main():
    write("url_parse", url_parse_seeds())
    write("form_urlencoded", form_seeds())
    write("deep_link_router", router_seeds())
    write("asset_lookup", asset_seeds())
    write("open_scope", open_scope_seeds())


if __name__ == "__main__":
    main()
