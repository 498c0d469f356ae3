// The second reader of the tests' G-code programs: cncjs's gcode-toolpath
// (MIT, pinned in package.json) reads the program named on the command line
// and this prints every move it reports, one a line, from X0 Y0 Z0 on:
// "G0|G1 x1 y1 z1 x2 y2 z2" for a straight move, "G2|G3 x1 y1 z1 x2 y2 z2
// cx cy" for an arc (a helix where z2 differs) about the centre cx cy. Any
// error fails.
'use strict';

const fs = require('fs');
const Toolpath = require('gcode-toolpath');

const file = process.argv[2];
if (!file) {
    console.error('usage: node read.js PROGRAM');
    process.exit(2);
}
const lines = [];
const toolpath = new Toolpath({
    position: { x: 0, y: 0, z: 0 },
    addLine: (modal, v1, v2) => {
        lines.push([modal.motion, v1.x, v1.y, v1.z, v2.x, v2.y, v2.z].join(' '));
    },
    addArcCurve: (modal, v1, v2, v0) => {
        lines.push([modal.motion, v1.x, v1.y, v1.z, v2.x, v2.y, v2.z, v0.x, v0.y].join(' '));
    },
});
toolpath.loadFromString(fs.readFileSync(file, 'utf8'), (err) => {
    if (err) {
        console.error(file + ': ' + err);
        process.exitCode = 1;
        return;
    }
    // Written out before the process ends: no exit() cuts a pipe short.
    process.stdout.write(lines.join('\n') + (lines.length ? '\n' : ''));
    process.exitCode = 0;
});
