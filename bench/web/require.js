// A small CommonJS loader for the benchmark's page, so that z3-solver's
// high-level API (CommonJS files in node_modules) runs in the browser
// without a bundler: each file is fetched once, synchronously, from the
// benchmark's own server.
var require = (() => {
  const cache = {};
  function resolve(from, name) {
    if (!name.startsWith('.')) {
      const [pkg, ...rest] = name.split('/');
      if (rest.length > 0) return `/node_modules/${name}`;
      const manifest = JSON.parse(fetch_text(`/node_modules/${pkg}/package.json`));
      return `/node_modules/${pkg}/${manifest.main ?? 'index.js'}`.replace(/\/\.\//g, '/');
    }
    const parts = from.split('/').slice(0, -1);
    for (const part of name.split('/')) {
      if (part === '..') parts.pop();
      else if (part !== '.') parts.push(part);
    }
    return parts.join('/');
  }
  function fetch_text(url) {
    const request = new XMLHttpRequest();
    request.open('GET', url, false);
    request.send();
    if (request.status !== 200) throw new Error(`${url}: ${request.status}`);
    return request.responseText;
  }
  function load(path) {
    for (const candidate of [path, `${path}.js`, `${path}/index.js`]) {
      if (cache[candidate]) return cache[candidate].exports;
      let text;
      try {
        text = fetch_text(candidate);
      } catch {
        continue;
      }
      const module = { exports: {} };
      cache[candidate] = module;
      new Function('require', 'module', 'exports', 'global', text)(
        (name) => load(resolve(candidate, name)), module, module.exports, globalThis);
      return module.exports;
    }
    throw new Error(`cannot load ${path}`);
  }
  return (name) => load(resolve('/', name));
})();
