// What the content pages use of publishing.
export { PublicationsTab } from './PublicationsTab';
export { PublishDialog } from './PublishDialog';
export { usePublicationsChanged } from './publicationQueries';
