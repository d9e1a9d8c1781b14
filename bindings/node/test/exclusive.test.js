'use strict';
// Without overwrite the output is created exclusively before the library is
// called: of two jobs into one new output only one runs, nothing planted at
// its name is followed, and a job that did not complete removes only the
// empty file made for it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const tessel = require('..');
const { loadLibrary } = require('../lib/library');
const { startConversion } = require('../lib/conversion');
const { unite } = require('../lib/unite');
const { scratch, pipe, symbolicLink } = require('./helpers');

const { fn } = loadLibrary();
const refusedAsExisting = { name: 'TesselPathError', code: 'EEXIST', message: /already exists \(pass \{ overwrite: true \}/ };

/**
 * The two jobs, each through `via` (the library's functions, or some of them
 * replaced), and what each writes of its input.
 */
const jobs = [
  {
    name: 'conversion',
    async run(via, source, output, options) {
      const task = startConversion(via, source, output, {}, options);
      try {
        await task.wait({ pollMs: 5 });
      } finally {
        task.close();
      }
    },
    // `before(...args)` runs just before the library's start is called.
    before: (before) => ({ ...fn, conv: (...args) => (before(), fn.conv(...args)) }),
    written: (data) => data,
  },
  {
    name: 'uniting',
    run: (via, source, output, options) => unite(via, source, source, output, options),
    before: (before) => ({ ...fn, uniteOnItsOwnThread: (...args) => (before(), fn.uniteOnItsOwnThread(...args)) }),
    written: (data) => Buffer.concat([data, data]),
  },
];

test('two jobs into one new output in the same tick: the second is refused, the first writes it alone', async (t) => {
  const files = scratch(t);
  const [first, second] = [files.write('a.bin', 16384, 1), files.write('b.bin', 16384, 2)];
  for (const job of jobs) {
    const output = files.path(`${job.name}.bin`);
    // The second job comes after every check of the first, just before its
    // library call, and so in the same tick.
    let secondJob;
    const via = job.before(() => {
      if (secondJob === undefined) secondJob = job.run(fn, second, output);
    });
    const firstJob = job.run(via, first, output);
    await assert.rejects(secondJob, refusedAsExisting, job.name);
    await firstJob;
    assert.deepEqual(fs.readFileSync(output), job.written(fs.readFileSync(first)), job.name);
  }
});

test('a link planted at the output just before the library is called is not followed', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 16384, 1);
  const victim = files.write('victim.bin', 8, 9);
  if (!symbolicLink(victim, files.path('probe'))) {
    t.skip('this Windows makes no symbolic link (it takes a privilege; wine makes none)');
    return;
  }
  for (const job of jobs) {
    const output = files.path(`${job.name}.bin`);
    const via = job.before(() => {
      try {
        fs.symlinkSync(victim, output);
      } catch (error) {
        if (error.code !== 'EEXIST') throw error;
      }
    });
    await job.run(via, source, output);
    assert.equal(fs.lstatSync(output).isSymbolicLink(), false, job.name);
    assert.deepEqual(fs.readFileSync(output), job.written(fs.readFileSync(source)), job.name);
    assert.deepEqual(fs.readFileSync(victim), Buffer.from([9, 40, 71, 102, 133, 164, 195, 226]), `${job.name}: the link's target`);
  }
});

test('anything at the output\'s name is refused without overwrite and left alone', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100, 1);
  const outputs = [];
  if (process.platform !== 'win32') outputs.push((await pipe(t, files, 'fifo')).path);
  if (symbolicLink(files.path('target.bin'), files.path('dangling.bin'))) {
    outputs.push(files.path('dangling.bin'));
  } else {
    t.diagnostic('left out: links: this Windows makes no symbolic link (it takes a privilege; wine makes none)');
  }
  for (const job of jobs) {
    for (const output of outputs) {
      await assert.rejects(job.run(fn, source, output), { ...refusedAsExisting, path: output }, `${job.name} into ${output}`);
    }
  }
  assert.equal(fs.existsSync(files.path('target.bin')), false, 'the link was not followed');
  if (process.platform !== 'win32') assert.equal(fs.statSync(files.path('fifo')).isFIFO(), true);
});

test('a job refused or failed removes only the empty output it created', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 16384, 1);
  const output = files.path('out.bin');
  const setting = (name, value) => {
    process.env[name] = value;
    return () => delete process.env[name];
  };
  const failures = [
    ['a refused start', { ...fn, conv: () => tessel.codes.E_FAILED }, jobs[0], null],
    ['a start that threw', { ...fn, conv: () => { throw new Error('thrown'); } }, jobs[0], null],
    ['a uniting that failed', fn, jobs[1], 'TESSEL_STANDIN_THROW_IN=open'],
    ['a conversion into a full device', fn, jobs[0], 'TESSEL_STANDIN_FULL_AFTER_BYTES=0'],
  ];
  for (const [name, via, job, environment] of failures) {
    const undo = environment === null ? () => {} : setting(...environment.split('='));
    try {
      await assert.rejects(job.run(via, source, output), (error) => !/is as it was/.test(error.message), name);
      assert.equal(fs.existsSync(output), false, `${name}: the output made for it is removed`);
      // An output that was there, replaced with overwrite, stays.
      fs.writeFileSync(output, 'old');
      await assert.rejects(job.run(via, source, output, { overwrite: true }), undefined, `${name}, with overwrite`);
      assert.equal(fs.existsSync(output), true, `${name}, with overwrite: the old output stays`);
      fs.unlinkSync(output);
    } finally {
      undo();
    }
  }
});

test('a failed job leaves its claim once something else wrote into it', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 16384, 1);
  const output = files.path('out.bin');
  process.env.TESSEL_STANDIN_FULL_AFTER_BYTES = '0';
  t.after(() => delete process.env.TESSEL_STANDIN_FULL_AFTER_BYTES);
  const task = startConversion(fn, source, output, {});
  t.after(() => task.close());
  // Another program writes into the empty file the job claimed the name with.
  fs.appendFileSync(output, 'theirs');
  await assert.rejects(task.wait({ pollMs: 5 }), { name: 'TesselError', code: 5 });
  assert.equal(fs.readFileSync(output, 'utf8'), 'theirs');
});
