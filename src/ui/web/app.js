// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The desk forgets with the old socket that this page shows the stage.
    if (stage.shown) askForStage(true);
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
  if (word.startsWith("stage/")) {
    stageChanged(word, value);
    return;
  }
  // The beat clock: its tempo with one decimal as the desk writes it, and its lamp.
  if (word === "bpm" && typeof value === "number") {
    $("#bpm").textContent = value.toFixed(1).replace(".", ",");
    return;
  }
  if (word === "beat/count") {
    for (const el of document.querySelectorAll("#beat-lamp i")) el.classList.toggle("lit", Number(el.dataset.beat) === value);
    return;
  }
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
  for (const el of document.querySelectorAll("button[data-command]:not([data-press]):not([data-toggle])"))
    el.addEventListener("click", () => send(el.dataset.command));
  // A tap counts when the finger lands, not when it lifts: the release comes late, and
  // not always equally late.
  for (const el of document.querySelectorAll("button[data-press]"))
    el.addEventListener("pointerdown", (event) => {
      event.preventDefault();
      send(el.dataset.command);
    });
  // A toggle sends the state it goes to, from what the desk last said.
  for (const el of document.querySelectorAll("button[data-toggle]"))
    el.addEventListener("click", () => send(el.dataset.command, state[el.dataset.command] === 1 ? 0 : 1));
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

// ---- The stage view ------------------------------------------------------------------

// The desk's "Bühnenansicht" on the phone: a spot for each scanner the frame drives, as
// the desk tells it under "stage/N" (where its beams fall, its colours on the wheel,
// gobo, effect, strobe) and in the wheel's colours of "stage/wheel". The desk sends
// them only while this section is open; the page draws when they change, and on its
// animation frames only while a shown spot flashes or its wheel scrolls.
const stage = {shown: false, spots: {}, wheel: [], drawQueued: false, goboImages: {}, beams: {}};
const STAGE_FLASH_SHARE = 0.3;  // a flash is short, as a strobe's is
const STAGE_FLOOR = "#1c1f26", STAGE_LINES = "#343a46";
const STAGE_EFFECT = {open: 0, flood: 1, art: 2, day: 3, prism: 4};

function askForStage(on) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return;
  socket.send(JSON.stringify({id: nextId++, command: "view/stage", value: on ? 1 : 0}));
}

function bindStage() {
  const toggle = $("#stage-toggle");
  toggle.addEventListener("click", () => {
    stage.shown = !stage.shown;
    $("#stage-body").hidden = !stage.shown;
    toggle.textContent = stage.shown ? "Verbergen" : "Zeigen";
    toggle.setAttribute("aria-expanded", String(stage.shown));
    askForStage(stage.shown);
    if (stage.shown) drawStageSoon();
  });
  window.addEventListener("resize", () => stage.shown && drawStageSoon());
  document.addEventListener("visibilitychange", () => stage.shown && drawStageSoon());
}

// An entry as its fields stand (the desk's vocabulary): [] for a slot that drives nothing.
function spotOf(slot, v) {
  if (!Array.isArray(v) || v.length < 12) return null;
  const beams = [];
  for (let k = 10; k + 1 < v.length; k += 2) beams.push([v[k] / 1000, v[k + 1] / 1000]);
  return {slot: slot, lit: v[0] === 1, x: v[1] / 1000, y: v[2] / 1000, radius: v[3] / 1000, colour: v[4],
          right: v[5], gobo: v[6], effect: v[7], strobe: v[8], scroll: v[9], beams: beams};
}

function stageChanged(word, value) {
  if (word === "stage/wheel") {
    stage.wheel = Array.isArray(value) ? value : [];
    stage.beams = {};
  } else {
    const slot = Number(word.slice("stage/".length));
    const spot = spotOf(slot, value);
    if (spot) stage.spots[slot] = spot;
    else delete stage.spots[slot];
  }
  if (stage.shown) drawStageSoon();
}

function spotMoves(spot) {
  return spot.lit && (spot.strobe > 0 || spot.scroll > 0);
}

function drawStageSoon() {
  if (stage.drawQueued) return;
  stage.drawQueued = true;
  requestAnimationFrame((now) => {
    stage.drawQueued = false;
    if (!stage.shown || document.visibilityState !== "visible") return;
    drawStage(now / 1000);
    // Flashing and scrolling keep the frames coming; nothing else does.
    if (Object.values(stage.spots).some(spotMoves)) drawStageSoon();
  });
}

function spotLitAt(spot, seconds) {
  if (!spot.lit) return false;
  if (spot.strobe <= 0) return true;
  const phase = seconds * spot.strobe;
  return phase - Math.floor(phase) < STAGE_FLASH_SHARE;
}

function spotColourAt(spot, seconds) {
  if (spot.scroll <= 0) return spot.colour;
  return Math.floor(seconds * spot.scroll) % 8;
}

function wheelColour(index) {
  return stage.wheel[((index % 8) + 8) % 8] || "#ffffff";
}

// The gobo's glyph, as the desk serves it; its light falls on the floor once loaded.
function goboImage(gobo) {
  let image = stage.goboImages[gobo];
  if (!image) {
    image = new Image();
    image.onload = () => {
      stage.beams = {};
      drawStageSoon();
    };
    image.src = "glyph/gobo:" + (gobo + 1) + ".png";
    stage.goboImages[gobo] = image;
  }
  return image.complete && image.naturalWidth > 0 ? image : null;
}

// A beam of the gobo's shape in the colours given, `side` pixels across: the glyph's
// light parts, coloured, as the desk's view makes them.
function beamImage(gobo, colour, right, side) {
  const key = gobo + ":" + colour + ":" + right + ":" + side;
  if (stage.beams[key]) return stage.beams[key];
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = side;
  const g = canvas.getContext("2d");
  const glyph = goboImage(gobo);
  const rgb = (hex) => [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
  const left = rgb(wheelColour(colour)), rightRgb = rgb(wheelColour(right));
  if (!glyph) {
    // Until the glyph has come, a round beam.
    g.beginPath();
    g.arc(side / 2, side / 2, side * 0.42, 0, 2 * Math.PI);
    g.fillStyle = wheelColour(colour);
    g.fill();
    return canvas;
  }
  g.drawImage(glyph, 0, 0, side, side);
  const pixels = g.getImageData(0, 0, side, side);
  const d = pixels.data;
  for (let y = 0; y < side; ++y) {
    for (let x = 0; x < side; ++x) {
      const i = (y * side + x) * 4;
      const grey = (d[i] * 11 + d[i + 1] * 16 + d[i + 2] * 5) / 32;
      const light = (Math.min(255, Math.max(0, ((grey - 140) * 255) / 90)) * d[i + 3]) / 255;
      const c = x < side / 2 ? left : rightRgb;
      d[i] = c[0];
      d[i + 1] = c[1];
      d[i + 2] = c[2];
      d[i + 3] = light;
    }
  }
  g.putImageData(pixels, 0, 0);
  stage.beams[key] = canvas;
  return canvas;
}

function drawStage(seconds) {
  const canvas = $("#stage-canvas");
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (width === 0 || height === 0) return;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  // Square, as the pad is, with room below for the audience's edge.
  const margin = 14;
  const side = Math.max(1, Math.min(width - 2 * margin, height - 2 * margin - 16));
  const left = (width - side) / 2, top = margin;
  const at = (x, y) => [left + x * side, top + y * side];
  g.fillStyle = STAGE_FLOOR;
  g.fillRect(left, top, side, side);
  g.strokeStyle = STAGE_LINES;
  g.lineWidth = 1;
  g.beginPath();
  for (let k = 1; k < 4; ++k) {
    g.moveTo(...at(k / 4, 0));
    g.lineTo(...at(k / 4, 1));
    g.moveTo(...at(0, k / 4));
    g.lineTo(...at(1, k / 4));
  }
  g.stroke();
  g.strokeRect(left + 0.5, top + 0.5, side - 1, side - 1);
  g.fillStyle = "#111";
  g.font = "13px 'Liberation Sans', Arial, sans-serif";
  g.textAlign = "center";
  g.textBaseline = "middle";
  g.fillText("Publikum", left + side / 2, top + side + 10);

  g.save();
  g.beginPath();
  g.rect(left, top, side, side);
  g.clip();
  for (const spot of Object.values(stage.spots)) {
    if (!spotLitAt(spot, seconds)) continue;
    const colour = spotColourAt(spot, seconds);
    const right = spot.scroll > 0 ? colour : spot.right;
    const radius = spot.radius * side;
    const beamSide = Math.max(8, Math.round(2 * radius * ratio));
    for (const [bx, by] of spot.beams) {
      const [cx, cy] = at(bx, by);
      if (spot.effect === STAGE_EFFECT.flood) {
        // A flood spills soft light around its beam.
        const glow = g.createRadialGradient(cx, cy, 0, cx, cy, radius * 1.4);
        glow.addColorStop(0, wheelColour(colour) + "6e");
        glow.addColorStop(1, wheelColour(colour) + "00");
        g.fillStyle = glow;
        g.beginPath();
        g.arc(cx, cy, radius * 1.4, 0, 2 * Math.PI);
        g.fill();
      }
      g.drawImage(beamImage(spot.gobo, colour, right, beamSide), cx - radius, cy - radius, 2 * radius, 2 * radius);
      if (spot.effect === STAGE_EFFECT.art || spot.effect === STAGE_EFFECT.day) {
        // The filters warm or cool the light: a tint over the beam.
        g.fillStyle = spot.effect === STAGE_EFFECT.art ? "rgba(255, 144, 32, 0.27)" : "rgba(112, 160, 255, 0.27)";
        g.beginPath();
        g.arc(cx, cy, radius * 0.8, 0, 2 * Math.PI);
        g.fill();
      }
    }
    // The slot's number beside its beam: amid a prism's three beams, else below right.
    const aside = spot.effect === STAGE_EFFECT.prism ? -0.2 * radius : 0.75 * radius;
    const [lx, ly] = at(spot.x, spot.y);
    g.font = "bold 14px 'Liberation Sans', Arial, sans-serif";
    g.textAlign = "left";
    g.textBaseline = "alphabetic";
    const tx = lx + aside, ty = ly + aside + (aside < 0 ? 0.5 * radius : 0);
    g.lineWidth = 3;
    g.strokeStyle = "rgba(0, 0, 0, 0.8)";
    g.strokeText(String(spot.slot), tx, ty);
    g.fillStyle = "#fff";
    g.fillText(String(spot.slot), tx, ty);
  }
  g.restore();
}

bindStage();
start();
