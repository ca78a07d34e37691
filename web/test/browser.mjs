// What the page's tests share: headless Chromium driven by puppeteer-core
// (the browser installed on the machine, never one downloaded), the built
// page, a static server on 127.0.0.1, reading the page's streams back as
// bytes, axe-core's check, and where the keyboard's focus is.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';
import { text_bytes } from '../src/bytes.js';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = process.env.KALO_WEB_SITE ?? join(root, 'build-web', 'site');
// The tests' packages (puppeteer-core, axe-core), where run.sh installs
// them: a folder of its own, outside the source tree.
const packages = createRequire(join(process.env.KALO_WEB_PACKAGES ?? join(root, 'build-web', 'packages'), 'package.json'));
const puppeteer = (await import(pathToFileURL(packages.resolve('puppeteer-core')).href)).default;
export const page_file_url = pathToFileURL(join(site, 'index.html')).href;

function browser_path() {
  const given = process.env.KALO_CHROMIUM;
  if (given) return given;
  return ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'].find((p) => existsSync(p));
}

export async function start_browser() {
  const executablePath = browser_path();
  if (executablePath === undefined) throw new Error('no chromium-headless-shell or chromium installed');
  // Chromium's sandbox refuses to start as root.
  const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  return puppeteer.launch({ executablePath, args, headless: true });
}

// A new page at `url` whose engine has started; every request it makes is
// kept in page.requests, every error of its scripts in page.errors.
export async function open_page(browser, url = page_file_url, viewport = { width: 1000, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.requests = [];
  page.errors = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('error', (e) => page.errors.push(e.message));
  await page.goto(url);
  await page.waitForSelector('body[data-engine="ready"]');
  return page;
}

// The site's files from http://127.0.0.1:PORT/, and nothing else.
export async function start_server() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = join(site, path === '/' ? 'index.html' : path);
    if (!file.startsWith(site) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.url = `http://127.0.0.1:${server.address().port}/`;
  return server;
}

// The bytes that an element's text stands for (the page shows each byte
// that is no UTF-8 as an escaped character), taken in the page by
// text_bytes itself: a lone surrogate does not survive the way out of it
// as text.
export async function element_bytes(page, selector) {
  const numbers = await page.$eval(
    selector,
    (element, source) => Array.from(new Function(`return ${source}`)()(element.textContent)),
    text_bytes.toString(),
  );
  return Buffer.from(numbers);
}

// Clicks Solve and waits for the run's status.
export async function solve(page, timeout = 60000) {
  await page.click('#solve');
  return run_status(page, timeout);
}

// Waits for the status of the run that has started.
export async function run_status(page, timeout = 60000) {
  await page.waitForSelector('#status[data-status]', { timeout });
  return Number(await page.$eval('#status', (e) => e.dataset.status));
}

// Opens the file at `path` with the file button, which solves it; its status.
export async function open_file(page, path) {
  await page.$eval('#status', (e) => e.removeAttribute('data-status'));
  const chooser = await page.$('#open');
  await chooser.uploadFile(path);
  return run_status(page);
}

// Puts `text` into the text area as a paste would.
export async function set_puzzle(page, text) {
  await page.$eval('#puzzle', (element, value) => {
    element.value = value;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
}

// What the verdict and the status line say, and the exit status.
export async function result(page) {
  return page.evaluate(() => ({
    verdict: document.getElementById('verdict').textContent,
    status: document.getElementById('status').textContent,
    code: document.getElementById('status').dataset.status,
  }));
}

const axe_source = readFileSync(packages.resolve('axe-core/axe.min.js'), 'utf8');

// axe-core's findings on the page as it is now (WCAG 2.2 A and AA, and its
// best practices), one line each; [] when there are none.
export async function axe_findings(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axe_source);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] });
    return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return found;
}

// The element that has the keyboard's focus: its id (or tag), and whether
// it is a control that a user can see.
export async function focus_of(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    const box = e.getBoundingClientRect();
    const control = e.matches('button, select, textarea, input, a[href], [tabindex]') && !e.matches(':disabled');
    return { id: e.id || e.tagName.toLowerCase(), visible: control && box.width > 0 && box.height > 0 && e.checkVisibility() };
  });
}

// From now on, what the page's live regions say: the text of each region
// after each change of it, in order ([region, text]).
export async function listen_live(page) {
  await page.evaluate(() => {
    window.live_said = [];
    for (const region of document.querySelectorAll('[aria-live], [role="status"], [role="alert"], [role="log"]')) {
      new MutationObserver(() => window.live_said.push([region.id, region.textContent.replace(/\s+/g, ' ').trim()]))
        .observe(region, { childList: true, characterData: true, subtree: true });
    }
  });
  return () => page.evaluate(() => window.live_said);
}
