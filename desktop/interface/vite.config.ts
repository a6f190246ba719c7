/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The deck service's base URL is fixed at build time; the desktop shell may still
// override it at run time through window.vantiro.serviceUrl.
const serviceUrl = process.env.VANTIRO_SERVICE_URL || 'http://127.0.0.1:8787';

export default defineConfig({
  base: '/',
  // No React names are aliased to preact/compat: the interface imports preact itself and
  // its stores bind through preact/hooks (src/state/defineStore.ts), so a stray 'react'
  // import fails the build instead of quietly bringing the compatibility layer in.
  plugins: [preact({ reactAliasesEnabled: false })],
  define: {
    __VANTIRO_SERVICE_URL__: JSON.stringify(serviceUrl),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'safari15',
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
