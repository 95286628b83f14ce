"""A news article as a Russian news site serves it: the benchmark's page
with the ad and tracker requests such a site makes, to seventeen well-known
hosts. The bench maps those names to loopback in its own namespace; each
answers after a delay, as the real ones do from afar, and their scripts do
some work."""

import test_page

# Every tracker host answers after this long.
DELAY_S = 0.15

# (host, kind, path): what the page asks of each.
TRACKERS = [
    ("securepubads.g.doubleclick.net", "script", "/tag/js/gpt.js"),
    ("pagead2.googlesyndication.com", "script", "/pagead/js/adsbygoogle.js"),
    ("www.googletagmanager.com", "script", "/gtm.js?id=GTM-NEWS"),
    ("www.google-analytics.com", "script", "/analytics.js"),
    ("mc.yandex.ru", "script", "/metrika/tag.js"),
    ("an.yandex.ru", "frame", "/meta/news?imp-id=1"),
    ("ads.adfox.ru", "script", "/263225/getCode?p1=news"),
    ("top-fwz1.mail.ru", "image", "/counter?id=3130000;js=na"),
    ("connect.facebook.net", "script", "/ru_RU/fbevents.js"),
    ("counter.yadro.ru", "image", "/hit?t52.6;r;s1920*1080"),
    ("www.tns-counter.ru", "image", "/V13a***R>news/ru/UTF-8/tmsec=news_total/"),
    ("ssp.rambler.ru", "script", "/capirs_async.js"),
    ("ad.mail.ru", "frame", "/adq/?q=news"),
    ("vk.com", "image", "/rtrg?p=VK-RTRG-NEWS"),
    ("cdn.taboola.com", "script", "/libtrc/news/loader.js"),
    ("static.criteo.net", "script", "/js/ld/publishertag.js"),
    ("yandex.ru", "script", "/ads/system/context.js"),
]
HOSTS = sorted({host for host, _, _ in TRACKERS})

# What a tracker's script does: some work on the page, as they do.
TRACKER_SCRIPT = b"""(function () {
  var t = 0, s = '';
  for (var i = 0; i < 200000; i++) t += Math.sqrt(i) * Math.sin(i);
  for (var j = 0; j < 40; j++) s += document.title.length + ':' + j + ';';
  var d = document.createElement('div');
  d.className = 'tracker-mark';
  d.textContent = t.toFixed(1) + s.length;
  (document.body || document.documentElement).appendChild(d);
})();
"""
TRACKER_FRAME = b"""<!DOCTYPE html><meta charset="utf-8"><title>ad</title>
<div style="width:240px;height:400px;background:#fc0">\xd0\xa0\xd0\xb5\xd0\xba\xd0\xbb\xd0\xb0\xd0\xbc\xd0\xb0</div>
<script>var x = 0; for (var i = 0; i < 100000; i++) x += i % 7;</script>
"""
# A 1x1 transparent GIF.
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")


def tracker_answer(path):
    """(content type, body) for a request to one of the hosts."""
    for _, kind, known in TRACKERS:
        if path == known.split("?")[0] or path.startswith(known.split("?")[0]):
            if kind == "script":
                return "text/javascript", TRACKER_SCRIPT
            if kind == "frame":
                return "text/html; charset=utf-8", TRACKER_FRAME
            return "image/gif", PIXEL
    return "image/gif", PIXEL


def build_page(port):
    """The test page's article with the trackers' tags, the way such pages
    carry them: scripts in the head, pictures, frames and scripts in the body."""
    page = test_page.build_page().decode("utf-8")
    head, body = [], []
    for host, kind, path in TRACKERS:
        url = f"http://{host}:{port}{path}"
        if kind == "script":
            (head if len(head) < 6 else body).append(f'<script src="{url}"></script>')
        elif kind == "frame":
            body.append(f'<iframe src="{url}" width="240" height="400"></iframe>')
        else:
            body.append(f'<img src="{url}" width="1" height="1" alt="">')
    body.append('<ins class="adsbygoogle" data-ad-client="ca-pub-1" style="display:block;height:250px"></ins>')
    page = page.replace("</head>", "".join(head) + "</head>", 1)
    page = page.replace("<footer>", "".join(body) + "<footer>", 1)
    return page.encode("utf-8")
