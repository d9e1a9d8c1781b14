'use strict';
// The binding says which converter and logging service it runs with.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const tessel = require('..');

test('the converter and logging service are named by path, the stand-ins as such', () => {
  const info = tessel.converter();
  assert.equal(info.isStandin, true);
  assert.match(info.tessel.path, /\/libtessel\.so$/);
  assert.match(info.tessel.standin, /^tessel-duvu \S+ stand-in converter: copies bytes, converts nothing$/);
  assert.match(info.plinth.path, /\/libplinth\.so$/);
  assert.match(info.plinth.standin, /stand-in logging service/);
  for (const file of [info.tessel.path, info.plinth.path]) assert.ok(fs.statSync(file).isFile(), file);
  assert.deepEqual(new tessel.Library(process.env.TESSEL_DUVU_LIBRARY).converter, info);
});
