// What other areas use of the AI workbenches: the writing panel (content
// editor) and the image studio (media library).
export { ImageStudio } from './studio/ImageStudio';
export { WritingPanel, type EditRequest } from './writing/WritingPanel';
export { editableImage } from './options';
