// Parses a file with the mp4box npm package and prints what it found, one fact per line:
//   problem: <text>     an error or a box that was not read to its end
//   note: <text>        other warnings (unknown box types, ...)
//   track: id=<n> samples=<n> timescale=<n> codec=<text>
//   box: <path>         every box, e.g. moov/trak/mdia
// Usage: node mp4box_check.js FILE MP4BOX_MODULE_DIR
const fs = require('fs');
const MP4Box = require(process.argv[3]);
const lines = [];
const serious = /did not read|more bytes|greater than|too small|Not enough data|invalid size/;
// mp4box lists `iods` and `hmhd` as full boxes but has no parser for their fields, so it always
// reports those bytes as unread (for ffmpeg's files as well); that says nothing about the file.
const unparsed = /Parsing of box '(iods|hmhd)' did not read the entire/;
console.warn = (...a) => {
  const m = a.join(' ');
  lines.push((serious.test(m) && !unparsed.test(m) ? 'problem: ' : 'note: ') + m);
};
console.error = (...a) => lines.push('problem: ' + a.join(' '));
MP4Box.Log.setLogLevel(MP4Box.Log.warn);
const file = MP4Box.createFile();
let info = null;
file.onError = (e) => lines.push('problem: onError ' + e);
file.onReady = (i) => { info = i; };
const buf = fs.readFileSync(process.argv[2]);
const ab = buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);
ab.fileStart = 0;
file.appendBuffer(ab);
file.flush();
if (!info) lines.push('problem: no movie information');
else for (const t of info.tracks)
  lines.push(`track: id=${t.id} samples=${t.nb_samples} timescale=${t.timescale} codec=${t.codec}`);
function walk(boxes, prefix) {
  for (const b of boxes || []) {
    if (!b || typeof b.type !== 'string') continue;
    const p = prefix + b.type;
    lines.push('box: ' + p);
    walk(b.boxes, p + '/');
    walk(b.entries, p + '/');
  }
}
walk(file.boxes, '');
console.log(lines.join('\n'));
