"""Ardour 7.3: a Section lane alternates S0 (closed hat at 1/16) and S1 (open hat at 1/32) bar by bar for 8 bars.
The session's export (blocks back to back, as ardour7-export renders) and a realtime roll, both recorded by the kit's
block logger after Dravo, must play the same note-ons at the same samples, each bar at its own section's speed from
its first sample. Prints both comparisons.

Usage: python3 export_against_roll.py DRAVO_VST3 POSLOGGER_VST3 [BUFFER_SIZE]   (an X server on :1999)
POSLOGGER_VST3 is the kit's poslogger/ built with cmake. The kit is ../shared/tools/ardour or $ARDOUR_KIT."""
import sys, os, time, subprocess, copy, glob, tempfile
KIT = os.environ.get('ARDOUR_KIT') or os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../../shared/tools/ardour')); sys.path.insert(0, KIT)
from drive import Drive
from mcp_client import Bridge
bundle, logger = sys.argv[1], sys.argv[2]
bs = int(sys.argv[3]) if len(sys.argv) > 3 else 256
# The scan loads the logger too: its log goes to a folder of its own.
home = subprocess.check_output([os.path.join(KIT, 'mkhome.sh'), bundle], env=dict(os.environ, LOGGER_VST3=logger, POSLOG_DIR=tempfile.mkdtemp())).decode().strip()
os.environ.update(HOME=home, XDG_CONFIG_HOME=home + '/.config', DISPLAY=':1999', KIT=KIT)
D = home + '/run'; os.makedirs(D + '/setup')
sess = D + '/sess'
e = dict(os.environ, SESS_DIR=sess, SESS_NAME='s', BS=str(bs), LOGGER='1', POSLOG_DIR=D + '/setup')
subprocess.run(['timeout', '120', 'ardour7-lua', os.path.join(KIT, 'make.lua')], env=e, stdout=open(D + '/make.out', 'w'), stderr=subprocess.STDOUT, check=True)
bars = [0, 1, 0, 1, 1, 0, 0, 1]
d = Drive(D, sess, bs, env={'POSLOG_DIR': D + '/setup'})
br = Bridge.discover(home=home, wait=20, timeout=10)
r = br.get_json(); p = r['project']
tmpl = copy.deepcopy(p['sections'][0])
p['sections'] = []
for k, (row, speed) in enumerate([('CH', 2), ('OH', 4)]):
    s = copy.deepcopy(tmpl); s['name'] = 'S%d' % k; s['speed'] = speed
    s['humanize'] = 0; s['drift'] = 0; s['chaos'] = 0
    s['sequence'] = [{'name': 'P%d' % k, 'instruments': {row: 'x' * 16}}]
    p['sections'].append(s)
p['activeSectionIndex'] = 0
a = br.set_json(p, r['revision']); print('song', a.get('ok'), a.get('errorMessage'))
print(d('automate', 11, ','.join('%g' % (b / 32.0) for b in bars)))
d('save'); d('quit')
sf = sess + '/s.ardour'
x = open(sf).read()
end = len(bars) * 96000 * 282240000 // 48000
x = x.replace('<Locations/>', '<Locations><Location id="9999" name="session" start="a0" end="a%d" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>' % end)
open(sf, 'w').write(x)
os.makedirs(D + '/export')
subprocess.run(['timeout', '300', 'ardour7-export', '-o', D + '/out.wav', sess, 's'], env=dict(e, POSLOG_DIR=D + '/export'), stdout=open(D + '/export.out', 'w'), stderr=subprocess.STDOUT)
os.makedirs(D + '/roll')
d = Drive(D, sess, bs, env={'POSLOG_DIR': D + '/roll'})
d('locate', 0, 'stop'); time.sleep(1); d('start'); time.sleep(len(bars) * 2 + 1.5); d('stop'); time.sleep(0.5); d('quit')

def notes(folder):
    out = []
    for f in glob.glob(folder + '/poslog-*.log'):
        blocks = {}
        for line in open(f):
            w = line.split()
            if w[0] == 'B':
                blocks[w[1]] = (int(w[3]) if w[3].isdigit() else w[3] == 'true', int(float(w[4])))
            elif w[0] == 'E':
                b = bytes.fromhex(w[3])
                if len(b) == 3 and b[0] & 0xF0 == 0x90 and b[2] > 0:
                    out.append((blocks[w[1]][1] + int(w[2]), b[1]))
    return sorted(out)
ex, ro = notes(D + '/export'), notes(D + '/roll')
ex = [n for n in ex if n[0] < len(bars) * 96000]; ro = [n for n in ro if n[0] < len(bars) * 96000]
print('export notes', len(ex), 'roll notes', len(ro), 'same:', ex == ro)
if ex != ro:
    print(' only export:', sorted(set(ex) - set(ro))[:10]); print(' only roll:', sorted(set(ro) - set(ex))[:10])
want = []
for i, b in enumerate(bars):
    step = 6000 if b == 0 else 3000
    want += [(i * 96000 + k * step, 42 if b == 0 else 46) for k in range(96000 // step)]
print('export as wanted:', ex == want, 'roll as wanted:', ro == want)
if ex != want:
    print(' wanted not in export:', sorted(set(want) - set(ex))[:10]); print(' export not wanted:', sorted(set(ex) - set(want))[:10])
