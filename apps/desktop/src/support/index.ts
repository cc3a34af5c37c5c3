// The support area as the frame uses it: the top bar's support button.
export { SupportButton } from './SupportButton';
