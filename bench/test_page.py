"""The benchmark's page: about 100 KB of UTF-8 HTML with a Cyrillic title,
a style sheet, pictures and a script whose onload handler sends the beacon.
Generated from a fixed seed, so every run serves the same bytes."""

import random
import struct
import zlib

TITLE = "Новости дня — проверочная страница"

WORDS = (
    "город область новости погода сегодня завтра выставка музей театр концерт "
    "дорога мост парк школа университет библиотека рынок цены транспорт метро "
    "автобус весна лето осень зима река озеро лес горы север юг восток запад "
    "жители совет решение проект строительство ремонт улица площадь праздник "
    "спорт футбол хоккей команда матч победа история культура наука открытие"
).split()


def _sentence(rng, low=8, high=18):
    words = [rng.choice(WORDS) for _ in range(rng.randint(low, high))]
    return " ".join(words).capitalize() + "."


def _png(width, height, seed):
    """An RGB picture with enough detail that it does not compress away."""
    rng = random.Random(seed)
    speckles = [rng.randint(0, 24) for _ in range(64)]
    rows = []
    for y in range(height):
        raw = bytearray()
        for x in range(width):
            noise = speckles[(x // 3 * 7 + y // 3 * 13) % 64]
            raw += bytes(((x * 255 // width + noise) & 255, (y * 255 // height + noise) & 255,
                          (seed * 37 + noise) & 255))
        # Filter "Sub": each byte less the one of the pixel before it.
        rows.append(b"\x01" + bytes((raw[i] - (raw[i - 3] if i >= 3 else 0)) & 255 for i in range(len(raw))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


PICTURES = [(f"/img/photo{i}.png", 240 + 40 * (i % 3), 135 + 20 * (i % 2)) for i in range(8)]

STYLE = """
body { margin: 0; font-family: "Liberation Serif", serif; background: #f4f1ea; color: #222; }
header { background: #203a5c; color: #fff; padding: 12px 24px; }
header h1 { margin: 0; font-size: 28px; }
nav ul { list-style: none; margin: 0; padding: 0; display: flex; flex-wrap: wrap; gap: 12px; }
nav a { color: #cfe0ff; text-decoration: none; }
main { display: grid; grid-template-columns: 3fr 1fr; gap: 24px; padding: 24px; }
article { background: #fff; border-radius: 6px; box-shadow: 0 1px 4px rgba(0,0,0,.15); padding: 16px; margin-bottom: 16px; }
article img { float: right; margin: 0 0 8px 12px; border-radius: 4px; }
article h2 { margin-top: 0; color: #203a5c; }
aside table { width: 100%; border-collapse: collapse; font-size: 13px; }
aside td, aside th { border-bottom: 1px solid #ddd; padding: 4px; text-align: left; }
footer { padding: 16px 24px; color: #666; font-size: 12px; }
.tag { display: inline-block; background: #e8eef7; border-radius: 3px; padding: 0 6px; margin: 2px; }
""" + "".join(f".rubric-{i} {{ border-left: 4px solid hsl({i * 29 % 360}, 60%, 45%); }}\n" for i in range(40))

SCRIPT = """
(function () {
  var rows = document.getElementById('rates');
  for (var i = 0; i < 120; i++) {
    var tr = document.createElement('tr');
    tr.innerHTML = '<td>Показатель ' + (i + 1) + '</td><td>' + (Math.sin(i) * 100).toFixed(2) + '</td>';
    rows.appendChild(tr);
  }
  var words = document.body.textContent.split(/\\s+/).length;
  document.getElementById('words').textContent = words;
  window.addEventListener('load', function () {
    fetch('/beacon' + location.search, {cache: 'no-store'});
  });
})();
"""


def build_page():
    rng = random.Random(20240601)
    parts = [
        "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">",
        f"<title>{TITLE}</title>",
        "<link rel=\"stylesheet\" href=\"/style.css\">",
        "</head><body>",
        "<header><h1>Новости дня</h1><nav><ul>",
    ]
    parts += [f"<li><a href=\"/rubric/{i}\">{rng.choice(WORDS).capitalize()}</a></li>" for i in range(14)]
    parts.append("</ul></nav></header><main><section>")
    article = 0
    while sum(len(p.encode()) for p in parts) < 92_000:
        picture = PICTURES[article % len(PICTURES)]
        parts.append(f"<article class=\"rubric-{article % 40}\"><h2>{_sentence(rng, 3, 7)}</h2>")
        if article < 2 * len(PICTURES):
            parts.append(f"<img src=\"{picture[0]}\" width=\"{picture[1] // 2}\" alt=\"{rng.choice(WORDS)}\">")
        for _ in range(3):
            parts.append("<p>" + " ".join(_sentence(rng) for _ in range(4)) + "</p>")
        parts.append("<p>" + "".join(f"<span class=\"tag\">{rng.choice(WORDS)}</span>" for _ in range(5)) + "</p>")
        parts.append("</article>")
        article += 1
    parts.append("</section><aside><h3>Курсы и показатели</h3><table><tbody id=\"rates\"></tbody></table>")
    parts.append("<p>Слов на странице: <span id=\"words\">…</span></p></aside></main>")
    parts.append("<footer>Все совпадения случайны. Страница собрана для замеров.</footer>")
    parts.append("<script src=\"/app.js\"></script></body></html>\n")
    return "".join(parts).encode("utf-8")


def resources():
    """Path -> (content type, bytes)."""
    served = {
        "/page.html": ("text/html; charset=utf-8", build_page()),
        "/style.css": ("text/css; charset=utf-8", STYLE.encode("utf-8")),
        "/app.js": ("text/javascript; charset=utf-8", SCRIPT.encode("utf-8")),
        "/small.html": ("text/html; charset=utf-8",
                        "<!DOCTYPE html><meta charset=\"utf-8\"><title>Малая</title><p>Малая страница.".encode()),
    }
    for i, (path, width, height) in enumerate(PICTURES):
        served[path] = ("image/png", _png(width, height, i + 1))
    return served


if __name__ == "__main__":
    for path, (kind, body) in resources().items():
        print(f"{path:22} {kind:28} {len(body):8d}")
