// What the page's tests share: headless Chromium driven by puppeteer-core
// (the browser installed on the machine, never one downloaded), the built
// page, a static server on 127.0.0.1, and reading the page's streams back
// as bytes.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { text_bytes } from '../src/bytes.js';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = process.env.KALO_WEB_SITE ?? join(root, 'build-web', 'site');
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
  await page.waitForSelector('#status[data-status]', { timeout });
  return Number(await page.$eval('#status', (e) => e.dataset.status));
}

// Puts `text` into the text area as a paste would.
export async function set_puzzle(page, text) {
  await page.$eval('#puzzle', (element, value) => {
    element.value = value;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
}
