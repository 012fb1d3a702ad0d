"""Ardour 7.3 with Dravo's Section lane choosing one section a bar, and an assistant over the MCP bridge: the
revision stays still while the lane plays; set_json, undo and each transaction's last step (finalize, rollback,
abort_transaction) answer at once after the lane's moves; a change based on an older read keeps the section the lane
chose. Prints each answer and its time.

Usage: python3 assistant_beside_section_lane.py DRAVO_VST3   (an X server on :1999, e.g. `Xvfb :1999 &`)
The Ardour kit is ../shared/tools/ardour beside the repository, or $ARDOUR_KIT."""
import sys, os, time, subprocess, copy
KIT = os.environ.get('ARDOUR_KIT') or os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../../shared/tools/ardour')); sys.path.insert(0, KIT)
from drive import Drive
from mcp_client import Bridge
bundle = sys.argv[1]
home = subprocess.check_output([os.path.join(KIT, 'mkhome.sh'), bundle]).decode().strip()
os.environ.update(HOME=home, XDG_CONFIG_HOME=home + '/.config', DISPLAY=':1999', KIT=KIT)
D = home + '/run'; os.makedirs(D)
e = dict(os.environ, SESS_DIR=D + '/sess', SESS_NAME='s', BS='256')
subprocess.run(['timeout', '120', 'ardour7-lua', os.path.join(KIT, 'make.lua')], env=e, stdout=open(D + '/make.out', 'w'), stderr=subprocess.STDOUT, check=True)
d = Drive(D, D + '/sess', 256)
br = Bridge.discover(home=home, wait=20, timeout=10)
r = br.get_json(); p = r['project']
four = copy.deepcopy(p['sections'][0])
p['sections'] = []
for k, row in enumerate(['BD', 'SN', 'CH', 'OH']):
    s = copy.deepcopy(four); s['name'] = 'S%d' % k; s['sequence'] = [{'name': 'P%d' % k, 'instruments': {row: 'x...x...x...x...'}}]; s['humanize'] = 10 * k
    p['sections'].append(s)
p['activeSectionIndex'] = 0
print('four', br.set_json(p, r['revision']).get('ok'))
print(d('automate', 11, ','.join(['0', '0.03125', '0.0625', '0.09375'] * 16)))
print(d('start'))
def revs(n, gap=0.5):
    out = []
    for _ in range(n):
        r = br.get_json(); out.append((r['revision'], r['project']['activeSectionIndex'])); time.sleep(gap)
    return out
print('revision, active while the lane plays:', revs(8))
def timed(name, f):
    t = time.time(); a = f(); dt = time.time() - t
    print('%-28s ok=%s code=%s %.2fs' % (name, a.get('ok'), a.get('errorCode'), dt)); return a
def renamed(name):
    r = br.get_json(); p = copy.deepcopy(r['project']); p['sections'][3]['name'] = name; return p, r['revision']
for step in ['finalize', 'rollback', 'abort_transaction']:
    p, rev = renamed('T-' + step)
    timed('prepare_set', lambda: br.prepare_set(p, rev, 't-' + step))
    timed('commit', lambda: br.commit('t-' + step))
    time.sleep(4.5)  # two bars at 120 bpm: the lane moves Section twice
    timed(step, lambda: getattr(br, step)('t-' + step))
    r = br.get_json()
    print('  name now', r['project']['sections'][3]['name'], 'revision', r['revision'], 'status', br.get_transaction_status().get('payload', {}).get('phase'))
p, rev = renamed('Coda')
timed('set_json', lambda: br.set_json(p, rev))
time.sleep(4.5)
r = br.get_json()
timed('undo', lambda: br.undo(r['revision']))
r = br.get_json(); print('  name after undo', r['project']['sections'][3]['name'])
time.sleep(2.2)
r0 = br.get_json(); time.sleep(2.3)
p = copy.deepcopy(r0['project']); p['sections'][0]['name'] = 'Opening'
a = timed('set_json on an older read', lambda: br.set_json(p, r0['revision']))
print('  active read', r0['project']['activeSectionIndex'], 'answered', a.get('project', {}).get('activeSectionIndex'), 'now', br.get_json()['project']['activeSectionIndex'])
print('ardour alive:', d.p.poll() is None)
try:
    d('stop'); d('quit', timeout=30)
except Exception as ex:
    print('drive:', ex)
