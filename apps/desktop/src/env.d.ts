// Constants of the build (vite.config.ts).
declare const __OSTRELIN_APP_VERSION__: string;
declare const __OSTRELIN_SERVICE_HOST__: string;
declare const __OSTRELIN_DOWNLOADS_SITE__: string;
declare const __OSTRELIN_LOOKUP_ADDRESSES__: readonly string[];
declare const __OSTRELIN_AUTOMATION_EXTENSION_ID__: string;
