/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The deck service's base URL is fixed at build time; the desktop shell may still
// override it at run time through window.vantiro.serviceUrl.
const serviceUrl = process.env.VANTIRO_SERVICE_URL || 'http://127.0.0.1:8787';

export default defineConfig({
  base: '/',
  plugins: [react()],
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
