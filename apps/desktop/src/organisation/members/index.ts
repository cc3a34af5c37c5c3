// What the frame uses of the members area.
export { MembersPage } from './MembersPage';
