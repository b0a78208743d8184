// The station page: the server's status and events, shown as they come over the stream.
// Every text from the server goes in as textContent, never as markup. Times are shown as the server
// wrote them (the records' own zone, the server's clock); the browser's clock plays no part.
'use strict';

(function () {
  const RANGES = { '6h': '1m', '24h': '5m', '7d': '15m' }; // range -> the CSV's interval
  const KINDS = ['closure', 'flat sensor', 'stuck open', 'out of range', 'no data', 'data gap',
    'clock step', 'group alarm', 'group undetermined', 'new acquisition', 'acknowledged'];
  const KEPT_EVENTS = 2000;
  const SHOWN_EVENTS = 200;
  const CHART_EVERY_MS = 60000;
  const RECONNECT_MS = 3000;

  const $ = (id) => document.getElementById(id);
  let status = null;
  let statusSeq = 0;        // counts the statuses shown, so that an older answer never replaces a newer one
  let events = [];          // newest first
  let streamed = null;      // while the list is being fetched: the events the stream brings meanwhile
  let eventsSeq = 0;
  let eventsProblem = '';   // why the list could not be fetched, until it is
  let range = '6h';
  let lost = false;
  let source = null;

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }

  function isIso(t) { return typeof t === 'string' && /^\d{4}-\d\d-\d\dT\d\d:\d\d/.test(t); }
  // HH:MM (or HH:MM:SS) of an ISO time, with its date in front when that is not the day of `ref`.
  function when(t, ref, seconds) {
    if (t === null || t === undefined) return '—';
    if (!isIso(t)) return String(t);
    const clock = t.slice(11, seconds ? 19 : 16);
    return isIso(ref) && ref.slice(0, 10) === t.slice(0, 10) ? clock : t.slice(0, 10) + ' ' + clock;
  }
  function recordTime() { return status && status.record ? status.record.time : null; }

  function duration(s) {
    if (s === null || s === undefined) return null;
    const sign = s < 0 ? '−' : '';
    const n = Math.round(Math.abs(s));
    if (n < 60) return sign + n + ' s';
    const m = Math.floor(n / 60) % 60;
    const h = Math.floor(n / 3600);
    if (h === 0) return sign + m + ' min' + (n % 60 ? ' ' + (n % 60) + ' s' : '');
    return sign + h + ' h ' + String(m).padStart(2, '0') + ' min';
  }

  function clamList(animals) {
    if (!animals || !animals.length) return '';
    return (animals.length === 1 ? 'clam ' : 'clams ') + animals.join(', ');
  }

  function symbol(kind) { return el('span', 'sym sym-' + kind); }

  // --- status ---

  function showGroup(s) {
    const g = s.group || { state: 'undetermined', animals: [] };
    const box = $('group');
    let text = g.state;
    let detail = '';
    let kind = 'unknown';
    if (g.state === 'quiet') {
      text = 'Quiet';
      kind = 'ok';
    } else if (g.state === 'alarm') {
      text = 'Alarm' + (g.since ? ' since ' + when(g.since, recordTime()) : '');
      detail = clamList(g.animals) ? clamList(g.animals) + ' closed' : '';
      kind = 'alarm';
    } else if (g.state === 'undetermined') {
      text = 'Undetermined';
      detail = 'No healthy animal left: whether the group is closed is not known.';
    } else if (g.state === 'no data') {
      text = 'No data' + (g.since ? ' since ' + when(g.since, s.time) : '');
      kind = 'nodata';
    }
    if (g.state !== 'undetermined' && g.healthy !== null && g.healthy !== undefined) {
      const counts = g.closed + ' of ' + g.healthy + ' healthy animals closed, the alarm at ' + g.needed;
      detail = detail ? detail + '; ' + counts : counts;
    }
    box.className = 'state state-' + kind;
    $('group-symbol').className = 'sym sym-' + kind;
    $('group-text').textContent = text;
    $('group-detail').textContent = detail;
  }

  function showLatch(s) {
    const l = s.latch;
    const box = $('latch');
    if (!l) {
      box.hidden = true;
      return;
    }
    const rt = recordTime();
    const start = l.start ? when(l.start, rt) : 'line ' + l.start_line;
    const clams = clamList(l.animals);
    let text = l.standing
      ? 'Group alarm since ' + start + (clams ? ' (' + clams + ')' : '') + ', still standing'
      : 'Group alarm ' + start + '–' + (l.end ? when(l.end, l.start || rt) : '?') + (clams ? ' (' + clams + ')' : '');
    const acked = l.acknowledged;
    text += acked ? ' — acknowledged by ' + acked.by + ' at ' + when(acked.at, s.time) : ' — not acknowledged';
    box.hidden = false;
    box.className = 'latch ' + (acked ? 'latch-done' : 'latch-open');
    $('latch-text').replaceChildren(symbol(acked ? 'done' : 'alarm'), document.createTextNode(text));
    $('ack-form').hidden = !!acked || !s.acknowledging;
    $('ack-off').hidden = !!acked || !!s.acknowledging;
    if (acked) $('ack-error').hidden = true;
  }

  function showRecord(s) {
    const r = s.record;
    $('capture').textContent = s.capture ? 'Capture ' + s.capture : '';
    $('server-time').textContent = when(s.time, null, true);
    if (!r) {
      $('record-time').textContent = 'none yet';
      $('record-line').textContent = '';
      $('record-received').textContent = '';
      return;
    }
    $('record-time').textContent = r.time ? r.time.replace('T', ' ') : r.text;
    $('record-line').textContent = 'line ' + r.line;
    // the lines already in the capture when the server started have no time of arrival
    $('record-received').textContent = r.received ? 'Arrived ' + when(r.received, s.time, true) : 'Arrival time not known';
  }

  function closureText(c) {
    if (!c) return 'No closure seen';
    const start = c.start ? when(c.start, recordTime()) : 'a time not recorded';
    if (!c.end) return 'Closed since ' + start;
    const d = duration(c.duration_s);
    return 'Last closure ' + start + (d ? ', ' + d : '');
  }

  function clamTile(c) {
    const healthy = c.health === 'healthy';
    const li = el('li', 'tile valve-' + c.valve + (healthy ? '' : ' unhealthy'));
    li.append(el('h3', null, 'Clam ' + c.clam));
    li.append(el('p', 'opening', c.opening === null || c.opening === undefined ? '—' : c.opening.toFixed(1) + ' %'));
    const valve = el('p', 'valve');
    valve.append(symbol('valve-' + c.valve), document.createTextNode(c.valve));
    li.append(valve);
    const health = el('p', 'health');
    if (!healthy) health.append(symbol('warn'));
    health.append(document.createTextNode(healthy ? 'healthy' : 'Not healthy: ' + c.health));
    li.append(health);
    li.append(el('p', 'closure', closureText(c.last_closure)));
    return li;
  }

  function number(v, decimals) {
    return v.toFixed(Number.isInteger(decimals) && decimals >= 0 && decimals <= 20 ? decimals : 2);
  }

  function waterRow(w) {
    const li = el('li', 'quantity');
    const unit = w.unit ? ' ' + w.unit : '';
    li.append(el('span', 'q-name', w.name));
    li.append(el('span', 'q-value', w.value === null || w.value === undefined ? '—' : number(w.value, w.decimals) + unit));
    const scale = el('span', 'q-scale');
    const low = typeof w.lower === 'number';
    const high = typeof w.upper === 'number';
    if (low && high && w.upper > w.lower) {
      const bar = el('meter');
      bar.min = w.lower;
      bar.max = w.upper;
      if (typeof w.value === 'number') bar.value = Math.min(Math.max(w.value, w.lower), w.upper);
      bar.title = w.name + ' on its scale ' + w.lower + ' to ' + w.upper + unit;
      scale.append(bar);
    }
    scale.append(el('span', 'q-bounds', (low ? w.lower : '?') + ' – ' + (high ? w.upper : '?')));
    li.append(scale);
    if (typeof w.value === 'number' && (w.value < w.lower || w.value > w.upper)) {
      const off = el('span', 'q-off');
      off.append(symbol('warn'), document.createTextNode(w.value < w.lower ? 'below the scale' : 'above the scale'));
      li.append(off);
    }
    return li;
  }

  function shiftDay(day, back) {
    const [y, m, d] = day.split('-').map(Number);
    return new Date(Date.UTC(y, m - 1, d - back)).toISOString().slice(0, 10);
  }

  let dailyFor = null;
  function showDaily() {
    const rt = recordTime();
    const day = isIso(rt) ? rt.slice(0, 10) : null;
    if (day === dailyFor) return;
    dailyFor = day;
    showEvents(); // their times carry a date where it is not the last record's
    const box = $('daily');
    if (!day) {
      box.className = 'muted';
      box.textContent = 'once a record with a date has arrived';
      return;
    }
    box.className = 'days';
    box.replaceChildren();
    for (let back = 0; back < 7; back++) {
      const d = shiftDay(day, back);
      const a = el('a', null, d);
      a.href = '/report.svg?from=' + d + '&to=' + d;
      box.append(a);
    }
  }

  function showStatus(s) {
    status = s;
    statusSeq++;
    showGroup(s);
    showLatch(s);
    showRecord(s);
    $('clams').replaceChildren(...(s.clams || []).map(clamTile));
    $('water').replaceChildren(...(s.water || []).map(waterRow));
    showDaily();
  }

  // The server's reason for a refusal, from its {"error": ...}, with the status.
  async function refusal(r) {
    let message = r.statusText;
    try { message = (await r.json()).error || message; } catch (e) { /* no JSON: the status text */ }
    return message + ' (' + r.status + ')';
  }

  async function getJson(url) {
    const r = await fetch(url, { cache: 'no-store' });
    if (!r.ok) throw new Error(await refusal(r));
    return r.json();
  }

  async function loadStatus() {
    const seq = statusSeq;
    const s = await getJson('/api/status');
    if (seq === statusSeq) showStatus(s);
  }

  // --- events ---

  function eventKey(e) { return [e.time, e.line, e.event, e.phase, e.clam, e.start_line, e.by].join('|'); }

  function eventRow(e) {
    const li = el('li', 'ev' + (e.event === 'group alarm' ? ' ev-alarm' : ''));
    const t = e.time ? when(e.time, recordTime(), true) : e.line !== null && e.line !== undefined ? 'line ' + e.line : '—';
    li.append(el('span', 'ev-time', t));
    const who = e.clam !== null && e.clam !== undefined ? 'clam ' + e.clam : e.event.startsWith('group') ? 'group' : 'station';
    li.append(el('span', 'ev-what', who + ': ' + e.event + ' ' + e.phase));
    const parts = [];
    if (e.start && e.phase !== 'begin') parts.push('from ' + when(e.start, e.time, true));
    if (e.start && e.phase === 'begin' && e.start !== e.time) parts.push('since ' + when(e.start, e.time, true));
    const d = duration(e.duration_s);
    if (d) parts.push(e.event === 'clock step' ? 'step ' + d : 'lasted ' + d);
    if (typeof e.lowest_opening_pct === 'number') parts.push('lowest ' + e.lowest_opening_pct.toFixed(1) + ' %');
    if (e.animals && e.animals.length) parts.push(clamList(e.animals) + ' closed');
    if (e.healthy !== null && e.healthy !== undefined) parts.push(e.closed + ' of ' + e.healthy + ' healthy closed, alarm at ' + e.needed);
    if (e.by) parts.push('by ' + e.by);
    if (parts.length) li.append(el('span', 'ev-detail', parts.join('; ')));
    return li;
  }

  function eventShown(e) {
    const clam = $('filter-clam').value;
    const kind = $('filter-kind').value;
    if (clam === 'none' && e.clam !== null && e.clam !== undefined) return false;
    if (clam !== 'all' && clam !== 'none' && String(e.clam) !== clam) return false;
    return kind === 'all' || e.event === kind;
  }

  function knowKind(name) {
    const select = $('filter-kind');
    if (![...select.options].some((o) => o.value === name)) select.append(new Option(name, name));
  }

  function showEvents() {
    const shown = events.filter(eventShown);
    $('events').replaceChildren(...shown.slice(0, SHOWN_EVENTS).map(eventRow));
    let note = eventsProblem;
    if (!note && shown.length === 0) note = 'No events in this range.';
    if (!note && shown.length > SHOWN_EVENTS) note = 'The newest ' + SHOWN_EVENTS + ' of ' + shown.length + ' shown.';
    $('events-note').textContent = note;
  }

  function addEvent(e) {
    const key = eventKey(e);
    if (events.some((kept) => eventKey(kept) === key)) return; // sent again after a reconnection
    if (streamed) streamed.push(e);
    events.unshift(e);
    if (events.length > KEPT_EVENTS) events.length = KEPT_EVENTS;
    knowKind(e.event);
    showEvents();
  }

  async function loadEvents() {
    const seq = ++eventsSeq;
    streamed = [];
    let list;
    try {
      // "ongoing" rows tell what still stood where the range ends, which the state above shows
      // live; the list keeps what happened
      list = (await getJson('/api/events?last=' + range)).filter((e) => e.phase !== 'ongoing');
    } catch (e) {
      if (seq === eventsSeq) streamed = null;
      throw e;
    }
    if (seq !== eventsSeq) return;
    // what the stream brought meanwhile stays in front, unless the answer already holds it
    const fetched = new Set(list.map(eventKey));
    const newer = streamed.filter((e) => !fetched.has(eventKey(e))).reverse();
    streamed = null;
    eventsProblem = '';
    events = newer.concat(list.reverse()).slice(0, KEPT_EVENTS);
    list.forEach((e) => knowKind(e.event));
    showEvents();
  }

  function reloadEvents() {
    loadEvents().catch((e) => {
      eventsProblem = 'The events could not be fetched: ' + e.message;
      showEvents();
    });
  }

  // --- chart and links ---

  // The picture is fetched and shown from its bytes: an <img> pointed at the same address again is
  // drawn from the browser's memory, never asked for anew.
  let chartSeq = 0;
  async function loadChart() {
    const seq = ++chartSeq;
    const url = '/report.svg?last=' + range;
    const note = $('chart-note');
    try {
      const r = await fetch(url, { cache: 'no-store' });
      if (!r.ok) throw new Error(await refusal(r));
      const picture = await pictureData(await r.blob());
      if (seq !== chartSeq) return;
      $('chart').src = picture;
      $('chart').dataset.source = url;
      note.hidden = true;
    } catch (e) {
      if (seq !== chartSeq) return;
      note.textContent = 'The chart could not be fetched: ' + e.message;
      note.hidden = false;
    }
  }

  function pictureData(blob) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  }

  function showChart() {
    $('chart-link').href = '/report.svg?last=' + range; // the picture at its own size
    $('csv-link').href = '/table.csv?last=' + range + '&every=' + RANGES[range];
    loadChart();
  }

  // --- the connection ---

  function setLost(on) {
    lost = on;
    $('lost').hidden = !on;
    $('stale').hidden = !on;
    document.body.classList.toggle('is-stale', on);
  }

  // The stream alone tells whether the station is reachable; a failed fetch is only noted.
  function loadAll() {
    loadStatus().catch(() => {});
    reloadEvents();
    showChart();
  }

  function connect() {
    source = new EventSource('/api/stream');
    source.addEventListener('open', () => {
      if (!lost) return;
      setLost(false);
      loadAll();
    });
    source.addEventListener('status', (m) => showStatus(JSON.parse(m.data)));
    source.addEventListener('event', (m) => addEvent(JSON.parse(m.data)));
    // events that went by before this client could take them: the list is fetched whole again
    source.addEventListener('missed', reloadEvents);
    source.addEventListener('error', () => {
      setLost(true);
      // the browser tries again by itself, unless the answer was no stream at all
      if (source.readyState === EventSource.CLOSED) setTimeout(connect, RECONNECT_MS);
    });
  }

  async function acknowledge(ev) {
    ev.preventDefault();
    const error = $('ack-error');
    const button = $('ack-form').querySelector('button');
    error.hidden = true;
    button.disabled = true;
    try {
      const r = await fetch('/api/acknowledge', {
        method: 'POST',
        headers: { 'Authorization': 'Bearer ' + $('ack-token').value, 'Content-Type': 'application/json' },
        body: '{}',
        cache: 'no-store',
      });
      if (r.ok) {
        $('ack-token').value = '';
        loadStatus().catch(() => {}); // the stream brings it too
        return;
      }
      error.textContent = 'Not acknowledged: ' + await refusal(r);
    } catch (e) {
      error.textContent = 'Not acknowledged: ' + e.message;
    } finally {
      button.disabled = false;
    }
    error.hidden = false;
  }

  function setup() {
    const clamFilter = $('filter-clam');
    clamFilter.append(new Option('all', 'all'));
    for (let i = 1; i <= 16; i++) clamFilter.append(new Option('clam ' + i, String(i)));
    clamFilter.append(new Option('station / group', 'none'));
    const kindFilter = $('filter-kind');
    kindFilter.append(new Option('all', 'all'));
    KINDS.forEach(knowKind);
    clamFilter.addEventListener('change', showEvents);
    kindFilter.addEventListener('change', showEvents);

    const checked = document.querySelector('input[name="range"]:checked');
    if (checked && RANGES[checked.value]) range = checked.value;
    $('range').addEventListener('change', (ev) => {
      if (!RANGES[ev.target.value]) return;
      range = ev.target.value;
      showChart();
      reloadEvents();
    });
    $('ack-form').addEventListener('submit', acknowledge);

    loadAll();
    connect();
    setInterval(showChart, CHART_EVERY_MS);
  }

  setup();
})();
