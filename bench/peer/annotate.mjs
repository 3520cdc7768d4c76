// The peer annotator, used as its users use it: Traditional text converted to
// Simplified with opencc-js, then pinyin-pro with tone numbers. One output
// line of space-separated tokens per input line, like tonestaff-cli annotate.
import { createInterface } from 'node:readline';
import * as OpenCC from 'opencc-js';
import { pinyin } from 'pinyin-pro';

const toSimplified = OpenCC.Converter({ from: 'tw', to: 'cn' });
const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
const out = [];
for await (const line of lines) {
  out.push(pinyin(toSimplified(line), { toneType: 'num', type: 'array' }).join(' '));
}
process.stdout.write(out.join('\n') + '\n');
