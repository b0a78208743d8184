'use strict';
fetch('/api/status').then((r) => r.json()).then((s) => {
  document.getElementById('group-state').textContent = s.group.state;
});
