'use strict';
// Every row of the hosts' file policy (contract/file-policy.json) run
// through the Node.js binding against the stand-ins.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const tessel = require('..');
const { scratch } = require('./helpers');

const policy = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', '..', 'contract', 'file-policy.json'), 'utf8'));

const INPUT = Buffer.from(Array.from({ length: 300000 }, (_, i) => i % 251));
const SECOND = Buffer.alloc(1000, 'u');
const OLD = Buffer.from('precious old output\n');
const OTHER = Buffer.from('other\n');
const HIDDEN = /^\..*\.[a-z0-9]{6}\.tessel-part$/;
const OUTCOMES = {
  exists: { name: 'TesselPathError', code: 'EEXIST' },
  failed: { name: 'TesselError' },
  changed: { name: 'TesselError' },
  cancelled: { name: 'AbortError' },
};

function layOut(dir, row) {
  const paths = {
    input: path.join(dir, 'input.bin'), second: path.join(dir, 'second.bin'),
    output: path.join(dir, 'output.bin'), target: path.join(dir, 'target.bin'),
  };
  fs.writeFileSync(paths.input, INPUT);
  fs.writeFileSync(paths.second, SECOND);
  if (row.before === 'file') {
    fs.writeFileSync(paths.output, OLD);
    fs.chmodSync(paths.output, 0o640);
  } else if (row.before === 'symlink') {
    fs.writeFileSync(paths.target, OLD);
    fs.symlinkSync('target.bin', paths.output);
  } else if (row.before === 'dangling') {
    fs.symlinkSync('nowhere.bin', paths.output);
  } else if (row.before === 'fifo') {
    require('node:child_process').execFileSync('mkfifo', [paths.output]);
  }
  if (row.action === 'chdir') {
    paths.elsewhere = path.join(dir, 'elsewhere');
    fs.mkdirSync(paths.elsewhere);
    fs.writeFileSync(path.join(paths.elsewhere, 'input.bin'), OTHER);
    fs.writeFileSync(path.join(paths.elsewhere, 'output.bin'), OLD);
  }
  return paths;
}

const newBytes = (row) => (row.job === 'unite' ? Buffer.concat([INPUT, SECOND]) : INPUT);

function checkLeft(row, paths) {
  const { output } = paths;
  const where = `${row.id}: ${output}`;
  let found;
  try {
    found = fs.lstatSync(output);
  } catch {
    found = undefined;
  }
  if (row.left === 'none') {
    assert.equal(found, undefined, `${where} is there`);
  } else if (row.left === 'fifo') {
    assert.ok(found && found.isFIFO(), `${where} is no FIFO`);
  } else if (row.left === 'link') {
    assert.ok(found && found.isSymbolicLink(), `${where} is no link`);
    assert.equal(fs.readlinkSync(output), row.before === 'symlink' ? 'target.bin' : 'nowhere.bin');
  } else {
    assert.ok(found && found.isFile(), `${where} is no regular file`);
    const wanted = { new: newBytes(row), old: OLD, other: OTHER }[row.left];
    const got = fs.readFileSync(output);
    assert.ok(got.equals(wanted), `${where} holds ${got.length} other bytes`);
    if (row.left === 'new' && row.before === 'file' && row.action === 'none' && process.platform !== 'win32') {
      assert.equal(found.mode & 0o777, 0o640, `${where} lost the old file's permissions`);
    }
  }
  if (row.target !== undefined) assert.ok(fs.readFileSync(paths.target).equals(OLD), `${row.id}: the target changed`);
  const partial = `${output}.partial`;
  if (row.partial === undefined) {
    assert.equal(fs.existsSync(partial), false, `${row.id}: ${partial} is there`);
  } else {
    const data = fs.readFileSync(partial);
    assert.ok(newBytes(row).subarray(0, data.length).equals(data), `${row.id}: ${partial} is no prefix of the input`);
    if (row.partial === 'prefix') assert.ok(data.length > 0);
    else assert.equal(data.length, row.partial);
  }
  const hidden = fs.readdirSync(path.dirname(output)).filter((name) => HIDDEN.test(name));
  assert.deepEqual(hidden, [], `${row.id}: hidden files left`);
  if (paths.elsewhere !== undefined) {
    assert.ok(fs.readFileSync(path.join(paths.elsewhere, 'input.bin')).equals(OTHER));
    assert.ok(fs.readFileSync(path.join(paths.elsewhere, 'output.bin')).equals(OLD), `${row.id}: the second folder's output was written`);
  }
}

function actOnOutput(row, paths) {
  if (row.action === 'remove-output') {
    fs.unlinkSync(paths.output);
  } else if (row.action === 'replace-output') {
    fs.writeFileSync(`${paths.output}.other`, OTHER);
    fs.renameSync(`${paths.output}.other`, paths.output);
  }
}

/** Runs the row's job and action: { error, second }, error undefined on success. */
async function job(row, paths) {
  const options = { overwrite: row.replace };
  if (row.keepPartial) options.keepPartial = true;
  if (row.job === 'unite') {
    try {
      await tessel.unite(paths.input, paths.second, paths.output, options);
      return {};
    } catch (error) {
      return { error };
    }
  }
  let { input: source, output: destination } = paths;
  const folder = process.cwd();
  if (row.action === 'chdir') {
    process.chdir(path.dirname(paths.output));
    [source, destination] = ['input.bin', 'output.bin'];
  }
  let task;
  try {
    task = tessel.startConversion(source, destination, {}, options);
  } catch (error) {
    return { error };
  }
  const result = {};
  const abort = new AbortController();
  try {
    if (row.action === 'chdir') {
      process.chdir(paths.elsewhere);
    } else if (row.action === 'second-job') {
      try {
        tessel.startConversion(source, destination, {}, options).close();
      } catch (error) {
        result.second = error;
      }
    } else if (row.action === 'remove-output' || row.action === 'replace-output') {
      actOnOutput(row, paths);
    } else if (row.action === 'cancel') {
      // The converter pauses a minute after each chunk.
      if (row.at === 'progress') while (task.progress().percent <= 0);
      if (row.at === 'ended') while (task.progress().percent < 100);
      abort.abort();
    }
    await task.wait({ signal: abort.signal, pollMs: 5 });
  } catch (error) {
    result.error = error;
  } finally {
    process.chdir(folder);
    try {
      task.close();
    } catch (error) {
      result.error ??= error;
    }
  }
  return result;
}

for (const row of policy.scenarios) {
  const skip = row.hosts !== undefined && !row.hosts.includes('node') ? `the row is for ${row.hosts.join(', ')} only`
    : process.platform === 'win32' && ['symlink', 'dangling', 'fifo'].includes(row.before)
      ? 'links and FIFOs are made only on POSIX here' : false;
  test(`file policy: ${row.id}`, { skip }, async (t) => {
    const { dir } = scratch(t);
    const paths = layOut(dir, row);
    const saved = Object.fromEntries(Object.entries(process.env).filter(([name]) => name.startsWith('TESSEL_STANDIN_')));
    t.after(() => {
      for (const name of Object.keys(process.env)) if (name.startsWith('TESSEL_STANDIN_')) delete process.env[name];
      Object.assign(process.env, saved);
    });
    Object.assign(process.env, row.converter ?? {});
    const { error, second } = await job(row, paths);
    if (row.outcome === 'success') {
      assert.equal(error, undefined, `${row.id}: ${error}`);
    } else {
      assert.ok(error, `${row.id}: no error`);
      assert.equal(error.name, OUTCOMES[row.outcome].name, `${row.id}: ${error.stack}`);
      if (OUTCOMES[row.outcome].code !== undefined) assert.equal(error.code, OUTCOMES[row.outcome].code);
      if (row.code !== undefined) assert.equal(error.code, row.code);
    }
    const message = (second ?? error)?.message?.toLowerCase() ?? '';
    for (const word of row.words ?? []) assert.ok(message.includes(word.toLowerCase()), `${row.id}: "${message}" lacks ${word}`);
    if (row.second !== undefined) {
      assert.ok(second, `${row.id}: the second job was not refused`);
      assert.equal(second.name, OUTCOMES[row.second].name);
    }
    checkLeft(row, paths);
  });
}
