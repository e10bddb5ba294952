// node run-oracle.mjs FRAMES_DIR OUT_DIR: runs oracle.html in Debian's headless chromium over
// every PNG in FRAMES_DIR and writes each mask as 8-bit raw grey (NAME.gray) to OUT_DIR.
// The page is served from 127.0.0.1 only; chromium gets a fresh temporary profile.
import {chromium} from 'playwright-core';
import {createServer} from 'node:http';
import {readFileSync, readdirSync, writeFileSync, existsSync} from 'node:fs';
import {join, extname, dirname} from 'node:path';
import {fileURLToPath} from 'node:url';

const [framesDir, outDir] = process.argv.slice(2);
if (!framesDir || !outDir) {
  console.error('usage: node run-oracle.mjs FRAMES_DIR OUT_DIR');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const packageDir = join(here, 'node_modules', '@mediapipe', 'selfie_segmentation');
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.png': 'image/png', '.tflite': 'application/octet-stream',
               '.binarypb': 'application/octet-stream', '.data': 'application/octet-stream'};

function fileFor(url) {
  const path = decodeURIComponent(new URL(url, 'http://x').pathname);
  if (path === '/') return join(here, 'oracle.html');
  if (path.startsWith('/mp/')) return join(packageDir, path.slice(4).replace(/\.\.+/g, ''));
  if (path.startsWith('/frames/')) return join(framesDir, path.slice(8).replace(/\.\.+/g, ''));
  return null;
}

const server = createServer((request, response) => {
  if (request.url === '/favicon.ico') {
    response.writeHead(204).end();
    return;
  }
  const file = fileFor(request.url);
  if (file === null || !existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {'Content-Type': types[extname(file)] ?? 'application/octet-stream'});
  response.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         ...(process.env.QP_ORACLE_CHROMIUM_ARGS ?? '').split(' ').filter(Boolean)],
});
let status = 0;
try {
  const page = await browser.newPage();
  page.on('console', (message) => console.error(`page: ${message.text()}`));
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${origin}/`);
  await page.evaluate(() => window.oracleReady);
  for (const name of readdirSync(framesDir).filter((f) => f.endsWith('.png')).sort()) {
    const mask = await page.evaluate((url) => window.maskOf(url), `/frames/${name}`);
    const rgba = Buffer.from(mask.rgba, 'base64');
    const grey = Buffer.alloc(mask.width * mask.height);
    // The solution draws the probability as coverage: it is the alpha channel (red is
    // un-premultiplied by the 2D canvas, 255 wherever alpha is not 0).
    for (let i = 0; i < grey.length; ++i) grey[i] = rgba[4 * i + 3];
    writeFileSync(join(outDir, name.replace(/\.png$/, '.gray')), grey);
    console.error(`${name}: ${mask.width}x${mask.height} (mask ${mask.maskWidth}x${mask.maskHeight}), ` +
                  `rgba of pixel 0: ${[...rgba.subarray(0, 4)]}`);
  }
} catch (error) {
  console.error(`oracle: ${error.message}`);
  status = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
