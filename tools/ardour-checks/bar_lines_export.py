"""Ardour 7.3: four one-bar sections (S0 to S3, a hit on every beat of BD, SN, CH and OH) played by a Section lane or
by Auto-Advance, at any sample rate, tempo and block size, with a tempo change if asked; optionally a Speed lane. The
session's export and a realtime roll, both recorded by the kit's block logger after Dravo, are compared with each
other and with where Ardour's own tempo map puts every beat (a hit plays at the first sample at or after its beat, or
at the first sample of a block that starts after it and that Ardour reports on it).
Prints the figures: notes compared, notes off and by how many samples, and the blocks the logger saw around a tempo
change.

Usage: python3 bar_lines_export.py DRAVO_VST3 POSLOGGER_VST3 [--rate 44100] [--bpm 128] [--bs 999] [--bars 8]
         [--lane 0,1,0,1,1,0,0,1 | --auto] [--tempo BEAT:BPM] [--speed-lane v,v,...] [--no-roll] [--roll-from SAMPLE]
--roll-from starts the roll there (a relocation off the tick grid: 61696 at 48 kHz and 120 bpm lies at beat 2.570667,
which Ardour reports as 2.570833) and compares the beats from there on.
(an X server on :1999; the kit is ../shared/tools/ardour or $ARDOUR_KIT)."""
import sys, os, time, subprocess, copy, glob, tempfile, argparse, math
KIT0 = os.environ.get('ARDOUR_KIT') or os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../../shared/tools/ardour'))
ap = argparse.ArgumentParser()
ap.add_argument('bundle'); ap.add_argument('logger')
ap.add_argument('--rate', type=int, default=48000); ap.add_argument('--bpm', type=float, default=120.0)
ap.add_argument('--bs', type=int, default=999); ap.add_argument('--bars', type=int, default=8)
ap.add_argument('--lane', default=None); ap.add_argument('--auto', action='store_true')
ap.add_argument('--tempo', default=None); ap.add_argument('--speed-lane', default=None)
ap.add_argument('--no-roll', action='store_true')
ap.add_argument('--roll-from', type=int, default=0)
a = ap.parse_args()

# The kit at the asked sample rate: its scripts with the rate swapped in.
KIT = tempfile.mkdtemp()
for f in os.listdir(KIT0):
    src = os.path.join(KIT0, f)
    if f in ('lib.lua', 'make.lua'):
        t = open(src).read().replace('sr or 48000', 'sr or %d' % a.rate).replace('create_session(dir, name, 48000)', 'create_session(dir, name, %d)' % a.rate)
        open(os.path.join(KIT, f), 'w').write(t)
    elif f == 'drive.lua':
        # The kit's lanes put a bar's point at whole multiples of a whole-sample bar length, so where a bar is not a
        # whole number of samples they drift half a sample further past the bar lines every bar (1.5 samples late at
        # bar 3 of 128 bpm at 44.1 kHz). Here a bar's point is the sample nearest its bar line, as a lane drawn on
        # Ardour's bar grid is.
        t = open(src).read()
        t2 = t.replace('Temporal.timepos_t(bar * barlen)', 'Temporal.timepos_t(math.floor(bar * barlen + 0.5))')
        t2 = t2.replace('Temporal.timepos_t((bar + 1) * barlen - 1)', 'Temporal.timepos_t(math.floor((bar + 1) * barlen + 0.5) - 1)')
        assert t2.count('math.floor') - t.count('math.floor') == 2, 'the kit\'s lane points changed: check drive.lua'
        open(os.path.join(KIT, f), 'w').write(t2)
    else:
        os.symlink(src, os.path.join(KIT, f))
sys.path.insert(0, KIT)
from drive import Drive
from mcp_client import Bridge

home = subprocess.check_output([os.path.join(KIT, 'mkhome.sh'), a.bundle], env=dict(os.environ, LOGGER_VST3=a.logger, POSLOG_DIR=tempfile.mkdtemp())).decode().strip()
os.environ.update(HOME=home, XDG_CONFIG_HOME=home + '/.config', DISPLAY=':1999', KIT=KIT)
D = home + '/run'; os.makedirs(D + '/setup')
sess = D + '/sess'
e = dict(os.environ, SESS_DIR=sess, SESS_NAME='s', BS=str(a.bs), LOGGER='1', POSLOG_DIR=D + '/setup')
subprocess.run(['timeout', '120', 'ardour7-lua', os.path.join(KIT, 'make.lua')], env=e, stdout=open(D + '/make.out', 'w'), stderr=subprocess.STDOUT, check=True)
d = Drive(D, sess, a.bs, env={'POSLOG_DIR': D + '/setup'})
br = Bridge.discover(home=home, wait=20, timeout=10)
r = br.get_json(); p = r['project']
tmpl = copy.deepcopy(p['sections'][0])
rows = ['BD', 'SN', 'CH', 'OH']
notes_of = {0: 36, 1: 38, 2: 42, 3: 46}
speeds = [2, 2, 2, 2]
p['sections'] = []
for k, row in enumerate(rows):
    s = copy.deepcopy(tmpl); s['name'] = 'S%d' % k; s['speed'] = speeds[k]
    s['humanize'] = 0; s['drift'] = 0; s['chaos'] = 0
    s['sequence'] = [{'name': 'P%d' % k, 'instruments': {row: 'x...x...x...x...'}}]
    p['sections'].append(s)
p['activeSectionIndex'] = 0
ans = br.set_json(p, r['revision']); print('song', ans.get('ok'), ans.get('errorMessage'))
if a.bpm != 120.0:
    print(d('tempo0', a.bpm))
change = None
spb0 = 60.0 * a.rate / a.bpm
if a.tempo:
    beat, bpm2 = a.tempo.split(':'); change = (float(beat), float(bpm2))
    print(d('tempo', change[1], int(round(change[0] * spb0))))
bars = [int(x) for x in a.lane.split(',')] if a.lane else [k % 4 for k in range(a.bars)]
nbars = len(bars)


def sample_of(b):
    if change is None or b <= change[0]:
        return b * spb0
    return change[0] * spb0 + (b - change[0]) * 60.0 * a.rate / change[1]


if a.auto:
    print(d('setparam', 11, 1.0))
else:
    # One value a bar, from the sample nearest its bar line on (see drive.lua above).
    print(d('automate', 11, ','.join('%g' % (b / 32.0) for b in bars), '%.6f' % (4 * spb0)))
if a.speed_lane:
    print(d('automate', 3, a.speed_lane, '%.6f' % (4 * spb0)))
d('save'); d('quit')
end = int(math.ceil(sample_of(4 * nbars)))
sf = sess + '/s.ardour'
x = open(sf).read()
x = x.replace('<Locations/>', '<Locations><Location id="9999" name="session" start="a0" end="a%d" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>' % (end * 282240000 // a.rate))
open(sf, 'w').write(x)
os.makedirs(D + '/export')
subprocess.run(['timeout', '300', 'ardour7-export', '-o', D + '/out.wav', sess, 's'], env=dict(e, POSLOG_DIR=D + '/export'), stdout=open(D + '/export.out', 'w'), stderr=subprocess.STDOUT)
if not a.no_roll:
    os.makedirs(D + '/roll')
    d = Drive(D, sess, a.bs, env={'POSLOG_DIR': D + '/roll'})
    d('locate', a.roll_from, 'stop'); time.sleep(1); d('start'); time.sleep((end - a.roll_from) / a.rate + 1.5); d('stop'); time.sleep(0.5); d('quit')


def read(folder):
    out, blocks = [], []
    for f in glob.glob(folder + '/poslog-*.log'):
        at = {}
        for line in open(f):
            w = line.split()
            if w[0] == 'B':
                at[w[1]] = int(w[4])
                if w[3] == '1':
                    blocks.append((int(w[4]), int(w[2]), float(w[5]), float(w[6])))
            elif w[0] == 'E':
                b = bytes.fromhex(w[3])
                if len(b) == 3 and b[0] & 0xF0 == 0x90 and b[2] > 0:
                    out.append((at[w[1]] + int(w[2]), b[1]))
    # (The last beat's hit ends the comparison half a beat later: one played early is not left out.)
    return sorted(n for n in out if n[0] < sample_of(4 * nbars - 0.5)), sorted(blocks)


def wanted(blocks, since=0):
    # A beat's hit plays at the first sample at or after it, or at the first sample of a block that starts after it and
    # that Ardour (rounding to the nearest 1/1920 beat) reports on it.
    w = []
    for b in range(4 * nbars):
        s = sample_of(b)
        if s < since:
            continue
        on = [t for t, n, ppq, bpm in blocks if abs(ppq - b) < 1e-6 and s < t < s + 60.0 * a.rate / bpm / 1920.0]
        w.append((on[0] if on else int(math.ceil(s - 1e-6)), notes_of[bars[b // 4]]))
    return w


def compare(name, got, want):
    print('%s: %d notes, %d wanted' % (name, len(got), len(want)))
    off = {}
    for (gs, gn), (ws, wn) in zip(got, want):
        if gn != wn:
            off.setdefault('wrong note', []).append((ws, wn, gs, gn))
        elif gs != ws:
            off.setdefault(gs - ws, []).append(ws)
    if not off and len(got) == len(want):
        print('  every note on its sample and section')
    for k, v in sorted(off.items(), key=str):
        print('  off by %s samples: %d notes, first at %s' % (k, len(v), v[:3]))


def per_bar(name, got):
    # Each bar's notes and hit count: a Speed lane shows in how many hits a bar holds.
    out = []
    for b in range(nbars):
        lo, hi = sample_of(4 * b) - 0.5, sample_of(4 * b + 4) - 0.5
        hits = [n for t, n in got if lo <= t < hi]
        out.append('%s:%d' % ('/'.join(str(n) for n in sorted(set(hits))), len(hits)))
    print('%s bars (notes:hits): %s' % (name, ' '.join(out)))


ex, exb = read(D + '/export')
per_bar('export', ex)
compare('export', ex, wanted(exb))
if not a.no_roll:
    ro, rob = read(D + '/roll')
    per_bar('roll', ro)
    compare('roll' + (' from sample %d' % a.roll_from if a.roll_from else ''), ro, wanted(rob, a.roll_from))
    if a.roll_from:
        print('roll blocks from sample %d (sample, length, ppq, bpm; the map\'s ppq):' % a.roll_from)
        for (t, n, ppq, bpm) in rob[:4]:
            print('  %d %d %.9f %.3f  %.9f' % (t, n, ppq, bpm, t / spb0))
    if not a.roll_from:
        print('export and roll the same:', ex == ro)
if change:
    cs = sample_of(change[0])
    print('blocks around the tempo change (sample, length, ppq, bpm; the map\'s ppq):')
    for (t, n, ppq, bpm) in exb:
        if cs - 2 * a.bs <= t <= cs + 3 * a.bs:
            mp = t / spb0 if t <= cs else change[0] + (t - cs) * change[1] / (60.0 * a.rate)
            print('  %d %d %.9f %.3f  %.9f' % (t, n, ppq, bpm, mp))
print('log folder', D)
