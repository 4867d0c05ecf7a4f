// The phone remote: pairing, one WebSocket to the desk, the state it sends drawn on
// the page, and each control's command (its data-command word) sent back as JSON.
"use strict";

const $ = (selector) => document.querySelector(selector);
const statusLine = $("#status");
const notice = $("#notice");
let socket = null;
let nextId = 1;
let retryDelay = 500;
let retryTimer = null;
let noticeTimer = null;
const state = {};

// ---- Pairing -------------------------------------------------------------------------

async function start() {
  for (const el of document.querySelectorAll("[data-command]")) setEnabled(el, false);
  bindControls();
  // A QR code from the desk carries the code after '#', which never leaves the phone.
  const fromLink = /^#code=(\d+)$/.exec(location.hash);
  if (fromLink) {
    history.replaceState(null, "", location.pathname);
    if (!(await paired())) await pair(fromLink[1]);
  }
  await connectOrAskForCode();
}

async function paired() {
  try {
    const answer = await fetch("session", {cache: "no-store"});
    return (await answer.json()).paired === true;
  } catch (e) {
    return null;  // the desk cannot be reached
  }
}

async function connectOrAskForCode() {
  const known = await paired();
  if (known === false) {
    showPairing(true);
    return;
  }
  showPairing(false);
  connect();
}

function showPairing(ask) {
  $("#pair").hidden = !ask;
  $("#remote").hidden = ask;
  if (ask) {
    setStatus(false, "Nicht gekoppelt");
    $("#code").focus();
  }
}

async function pair(code) {
  const message = $("#pair-message");
  message.textContent = "Prüfe …";
  $("#pair-button").disabled = true;
  try {
    const answer = await fetch("pair", {
      method: "POST",
      headers: {"Content-Type": "application/x-www-form-urlencoded"},
      body: "code=" + encodeURIComponent(code),
    });
    const body = await answer.json();
    if (body.paired) {
      message.textContent = "";
      showPairing(false);
      connect();
      return true;
    }
    message.textContent = body.error || "Abgelehnt.";
  } catch (e) {
    message.textContent = "Das Pult antwortet nicht.";
  } finally {
    $("#pair-button").disabled = false;
  }
  return false;
}

$("#pair-form").addEventListener("submit", (event) => {
  event.preventDefault();
  pair($("#code").value.trim());
});

// ---- The connection ------------------------------------------------------------------

function setStatus(live, text) {
  statusLine.textContent = text;
  statusLine.className = live ? "live" : "lost";
  document.body.classList.toggle("offline", !live);
}

function connect() {
  clearTimeout(retryTimer);
  retryTimer = null;
  if (socket && socket.readyState <= WebSocket.OPEN) return;
  let opened = false;
  const ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws");
  socket = ws;
  setStatus(false, "Verbinde …");
  ws.onopen = () => {
    opened = true;
    retryDelay = 500;
  };
  ws.onmessage = (event) => receive(event.data);
  ws.onclose = () => {
    if (socket !== ws) return;
    socket = null;
    setStatus(false, "Verbindung getrennt – neuer Versuch …");
    // Refused before it opened: perhaps the desk was restarted and forgot this phone.
    if (!opened) {
      paired().then((known) => {
        if (known === false) showPairing(true);
        else scheduleReconnect();
      });
    } else {
      scheduleReconnect();
    }
  };
}

function scheduleReconnect() {
  if (retryTimer) return;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    connect();
  }, retryDelay);
  retryDelay = Math.min(retryDelay * 2, 5000);
}

// A phone that was locked comes back at once, not after its back-off.
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible" && !socket && !$("#remote").hidden) {
    retryDelay = 500;
    connect();
  }
});

function send(command, value) {
  if (!socket || socket.readyState !== WebSocket.OPEN) {
    showNotice("Keine Verbindung zum Pult.");
    return;
  }
  const message = {id: nextId++, command: command};
  if (value !== undefined) message.value = value;
  socket.send(JSON.stringify(message));
}

function showNotice(text) {
  notice.textContent = text;
  notice.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => (notice.hidden = true), 4000);
}

function receive(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch (e) {
    return;
  }
  if (message.state) {
    for (const [word, value] of Object.entries(message.state)) {
      state[word] = value;
      show(word, value);
    }
    // Connected means the page knows what the desk shows, and so what it takes.
    if (message.full) setStatus(true, "Verbunden");
  }
  if (message.reply !== undefined && message.ok === false) showNotice("Abgelehnt: " + message.reason);
  if (message.error) showNotice(message.error);
}

// ---- Drawing the state ---------------------------------------------------------------

// The desk's feed names each thing by the command that sets it: a button's lamp under
// its own word ("colour/3": 1 or 0), a bar's position under the bar's ("speed"), the
// scene list under "scene"; whether a command is taken now under "<word>/enabled", a
// level's range under "<word>/range" ([min, max]), the scene count under "scenes", the
// rig file's settings under "rig/follow" and "slot/N/mount"; texts
// the window shows under "value/...", "step", "steps", "steptime". The page works out
// none of it for itself.
function show(word, value) {
  for (const el of document.querySelectorAll('[data-state="' + CSS.escape(word) + '"]')) el.textContent = value;
  if (word.endsWith("/enabled")) {
    for (const el of commanding(word.slice(0, -"/enabled".length))) setEnabled(el, value === true);
    return;
  }
  if (word.endsWith("/range")) {
    const bar = word.slice(0, -"/range".length);
    for (const el of commanding(bar)) {
      if (el.type !== "range" || !Array.isArray(value)) continue;
      [el.min, el.max] = value;
      // A position that came before its range was clamped to the old one.
      if (bar in state) showValue(el, state[bar]);
    }
    if (bar === "pantilt") placeMarker();
    return;
  }
  // The rig: whether its toggles mean following, and how each follower hangs.
  if (word === "rig/follow") {
    $("#rig-state").hidden = value !== 1;
    return;
  }
  const mount = /^(slot\/\d+)\/mount$/.exec(word);
  if (mount) {
    for (const el of commanding(mount[1])) el.title = value;
    return;
  }
  if (word === "scenes") {
    fillScenes(Number(value) || 0);
    return;
  }
  if (word === "pantilt") {
    placeMarker();
    return;
  }
  for (const el of commanding(word)) showValue(el, value);
}

function commanding(word) {
  return document.querySelectorAll('[data-command="' + CSS.escape(word) + '"]');
}

function showValue(el, value) {
  if (el.tagName === "BUTTON") el.classList.toggle("down", value === 1 || value === true);
  else if (el.tagName === "SELECT") el.value = String(value);
  else if (el.type === "range" && document.activeElement !== el) el.value = value;
}

// Until the desk has said so, a control takes nothing.
function setEnabled(el, on) {
  if (el.id === "pad") el.classList.toggle("disabled", !on);
  else el.disabled = !on;
}

function fillScenes(count) {
  const select = $("#scene");
  if (select.options.length === count) return;
  select.replaceChildren();
  for (let i = 1; i <= count; i++) select.add(new Option("SCENE " + i, String(i)));
  if ("scene" in state) select.value = String(state.scene);
}

// The pad's range, as the desk last told it.
function padRange() {
  const range = state["pantilt/range"];
  return Array.isArray(range) ? range : [0, 0];
}

function placeMarker() {
  if (padDragging || !Array.isArray(state.pantilt)) return;
  const [pan, tilt] = state.pantilt;
  const marker = $("#marker");
  marker.style.left = (pan / 276) * 100 + "%";
  marker.style.top = (tilt / 276) * 100 + "%";
}

// ---- Controls ------------------------------------------------------------------------

let padDragging = false;

function bindControls() {
  for (const el of document.querySelectorAll("button[data-command]"))
    el.addEventListener("click", () => send(el.dataset.command));
  $("#scene").addEventListener("change", (event) => send("scene", Number(event.target.value)));
  for (const el of document.querySelectorAll("input[type=range][data-command]")) {
    let pending = false;
    el.addEventListener("input", () => {
      if (pending) return;
      pending = true;
      // One command a frame while the bar moves; the last position always goes out.
      requestAnimationFrame(() => {
        pending = false;
        send(el.dataset.command, Number(el.value));
      });
    });
  }
  bindPad($("#pad"));
}

// The pad follows one finger (or the mouse); as on the desk, the marker's corner is the
// pointer and the pad's pixels beyond its range (the last 20 of 276) hold the end.
function bindPad(pad) {
  let queued = null;
  const at = (event) => {
    const box = pad.getBoundingClientRect();
    const scale = 276 / box.width;
    const [min, max] = padRange();
    const clamp = (v) => Math.max(min, Math.min(max, Math.round(v * scale)));
    return [clamp(event.clientX - box.left), clamp(event.clientY - box.top)];
  };
  const flush = () => {
    if (!queued) return;
    const [pan, tilt] = queued;
    queued = null;
    send("pantilt", [pan, tilt]);
  };
  const move = (event) => {
    const [pan, tilt] = at(event);
    const marker = $("#marker");
    marker.style.left = (pan / 276) * 100 + "%";
    marker.style.top = (tilt / 276) * 100 + "%";
    if (!queued) requestAnimationFrame(flush);
    queued = [pan, tilt];
  };
  pad.addEventListener("pointerdown", (event) => {
    if (pad.classList.contains("disabled")) return;
    padDragging = true;
    pad.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  pad.addEventListener("pointermove", (event) => {
    if (padDragging) move(event);
  });
  const end = () => {
    if (!padDragging) return;
    padDragging = false;
    flush();
  };
  pad.addEventListener("pointerup", end);
  pad.addEventListener("pointercancel", end);
  // No scrolling or zooming from the pad.
  pad.addEventListener("touchmove", (event) => event.preventDefault(), {passive: false});
}

start();
