'use strict';
// The packed package installs into a fresh folder and runs there, through
// require and through import, with nothing of this source tree.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { scratch } = require('./helpers');

const PACKAGE_DIR = path.resolve(__dirname, '..');

// npm itself: the CLI script npm_execpath names (as npm sets it for the
// scripts it runs, and the Windows runs set it), run by this Node.js; else
// the `npm` command.
function npm(args, cwd) {
  const cli = process.env.npm_execpath;
  const [command, first] = cli && /\.c?js$/.test(cli) ? [process.execPath, [cli]] : ['npm', []];
  return execFileSync(command, [...first, ...args, '--no-audit', '--no-fund', '--loglevel=error'],
    { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
}

test('npm pack gives a package that installs and converts', async (t) => {
  const files = scratch(t);
  const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', files.dir], PACKAGE_DIR));
  const contents = packed.files.map((file) => file.path).sort();
  assert.deepEqual(contents.filter((file) => !file.startsWith('lib/')), ['index.d.ts', 'package.json']);
  assert.ok(contents.includes('lib/index.js') && contents.includes('lib/index.mjs'), contents.join(' '));

  const app = files.path('app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'app', private: true }));
  npm(['install', '--no-package-lock', path.join(files.dir, packed.filename)], app);

  const source = files.write('in-😀.bin', 5000, 4);
  fs.writeFileSync(path.join(app, 'cjs.js'),
    "const tessel = require('tessel-duvu');\n" +
    'tessel.convert(process.argv[2], process.argv[3]).then(() => console.log(require.resolve("tessel-duvu")));\n');
  fs.writeFileSync(path.join(app, 'esm.mjs'),
    "import tessel, { convert } from 'tessel-duvu';\n" +
    "await convert(process.argv[2], process.argv[3]);\nconsole.log(typeof tessel.unite);\n");
  const env = { ...process.env };
  delete env.NODE_PATH;
  const run = (script, output) => execFileSync(process.execPath, [script, source, files.path(output)],
    { cwd: app, env, encoding: 'utf8' }).trim();

  assert.equal(run('cjs.js', 'cjs.bin'), path.join(app, 'node_modules', 'tessel-duvu', 'lib', 'index.js'));
  assert.equal(run('esm.mjs', 'esm.bin'), 'function');
  for (const output of ['cjs.bin', 'esm.bin']) {
    assert.deepEqual(fs.readFileSync(files.path(output)), fs.readFileSync(source));
  }
});
