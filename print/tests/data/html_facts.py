# Reads an HTML page (Windows-1251) with Python's html.parser and prints what
# the page holds, one fact a line, tab-separated: title, frames, framesets,
# body attributes, forms with their selects and options, links with their
# images. Script bodies are written to <page>.script<N>.js beside the page.
import sys
from html.parser import HTMLParser


class Facts(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []
        self.scripts = []
        self.form = ""
        self.select = ""
        self.option = None
        self.link = None
        self.text_target = None
        self.script = None
        self.title = None

    def out(self, *fields):
        self.lines.append("\t".join(fields))

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "title":
            self.title = ""
        elif tag == "script":
            self.script = ""
        elif tag == "body":
            self.out("body", *[f"{k}={v}" for k, v in attrs])
        elif tag == "frameset":
            self.out("frameset", *[f"{k}={v}" for k, v in attrs])
        elif tag == "frame":
            self.out("frame", *[f"{k}={v}" for k, v in attrs])
        elif tag == "table":
            self.out("table", *[f"{k}={v}" for k, v in attrs])
        elif tag == "form":
            self.form = a.get("name", "")
            self.out("form", self.form)
        elif tag == "select":
            self.select = a.get("name", "")
            self.out("select", self.form, self.select, a.get("onchange", ""))
        elif tag == "option":
            self.option = [a.get("value", ""), ""]
        elif tag == "a":
            self.link = a
        elif tag == "img" and self.link is not None:
            self.out("link", self.link.get("href", ""), a.get("src", ""), a.get("alt", ""),
                     self.link.get("onmousedown", ""))

    def handle_endtag(self, tag):
        if tag == "title":
            self.out("title", self.title)
            self.title = None
        elif tag == "script":
            self.scripts.append(self.script)
            self.script = None
        elif tag == "option" and self.option is not None:
            self.out("option", self.form, self.select, self.option[0], self.option[1])
            self.option = None
        elif tag == "a":
            self.link = None

    def handle_data(self, data):
        if self.title is not None:
            self.title += data
        elif self.script is not None:
            self.script += data
        elif self.option is not None:
            self.option[1] += data


page = sys.argv[1]
with open(page, "rb") as f:
    text = f.read().decode("cp1251")
facts = Facts()
facts.feed(text)
facts.close()
for n, body in enumerate(facts.scripts):
    with open(f"{page}.script{n}.js", "w", encoding="utf-8") as f:
        f.write(body)
    facts.out("script", str(n))
sys.stdout.buffer.write(("\n".join(facts.lines) + "\n").encode("utf-8"))
