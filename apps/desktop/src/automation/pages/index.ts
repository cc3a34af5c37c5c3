// The automation management pages.
export { automationRoutes } from './automationRoutes';
export { AutomationPage, type AutomationSection } from './AutomationPage';
